#pragma once

// The one way a service of the model changes a published value: the value has a getter and a
// <name>Changed signal, and the signal is emitted only when the value changes, so that a stream
// of equal values repaints nothing.
struct PublishedValue {
    template <typename Owner, typename T, typename Signal>
    static void set(Owner& owner, T& field, const T& value, Signal signal) {
        if (field == value) {
            return;
        }
        field = value;
        emit(owner.*signal)(field);
    }
};
