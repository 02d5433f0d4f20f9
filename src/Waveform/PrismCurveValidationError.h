#pragma once

#include <QString>
#include <cstdint>

// Why a prism hue curve cannot be used; thrown by PrismCurveDefinition::validated(). The texts
// are for logs and messages to developers, so they are English only.
struct PrismCurveValidationError {
    enum class Kind {
        // value: the schema version.
        unsupportedSchema,
        // domain: the input domain.
        unsupportedDomain,
        // value: the anchor's index.
        nonFiniteAnchor,
        // value: the anchor's index.
        unorderedInput,
        // value: the anchor's index.
        decreasingOutput,
        tooFewAnchors,
        domainMismatch,
    };

    Kind kind = Kind::tooFewAnchors;
    int64_t value = 0;
    QString domain;

    static PrismCurveValidationError unsupportedSchema(int64_t schemaVersion) {
        return {Kind::unsupportedSchema, schemaVersion, QString()};
    }
    static PrismCurveValidationError unsupportedDomain(QString inputDomain) {
        return {Kind::unsupportedDomain, 0, std::move(inputDomain)};
    }
    static PrismCurveValidationError nonFiniteAnchor(int64_t index) {
        return {Kind::nonFiniteAnchor, index, QString()};
    }
    static PrismCurveValidationError unorderedInput(int64_t index) {
        return {Kind::unorderedInput, index, QString()};
    }
    static PrismCurveValidationError decreasingOutput(int64_t index) {
        return {Kind::decreasingOutput, index, QString()};
    }
    static PrismCurveValidationError tooFewAnchors() { return {Kind::tooFewAnchors, 0, QString()}; }
    static PrismCurveValidationError domainMismatch() {
        return {Kind::domainMismatch, 0, QString()};
    }

    // "Unsupported schema version: 2", "Anchor 3 contains a non-finite value", …
    QString description() const;

    bool operator==(const PrismCurveValidationError&) const = default;
};
