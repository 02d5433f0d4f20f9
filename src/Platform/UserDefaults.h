#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

// The application's persistent settings: a typed key-value store kept as an XML
// property list (~/.config/Orsan/com.tesvar.orsan.plist). The file is read at
// construction. Every write is whole and atomic, so a crash never leaves a torn file, and
// keeps what other instances on the same file wrote: the writer takes in what the file holds
// at that moment and puts only its own changes (values set and keys removed, or edits of a
// value made again over what the file holds) over it, under a lock that writers of the file's
// folder share. While another writer holds that lock (it may be stopped inside its write) no
// change is written: the main thread never waits for it (another thread waits up to 5 s, holding
// nothing the main thread needs), and the changes are written once it lets go (tried again every
// 100 ms from the store's thread, at the latest by the next change, the store's going away or
// the application's quitting, which wait up to 3 s for it and otherwise leave the changes
// unwritten, with a warning naming them). Keys another instance changed are
// taken in at each write (and by refresh()) and signalled as changes like this instance's own.
// Whatever stands at the file's path is read without waiting and never taken apart: a link
// is written through (a link whose file is not there yet gets that file), and a folder, a
// pipe or a device is left alone, the settings then lasting for the run.
// A change is written at once unless its caller asks for a coalesced write: values that
// change in bursts (the timeline after each finished inspection) would otherwise rewrite
// and sync the whole file hundreds of times in one turn of the event loop. A user may
// edit the file by hand while the program is not running (the launch switches are set
// that way).
//
// Stored types survive a restart exactly: a Boolean stays a Boolean, an integer an
// integer, text stays text. Dates are kept in whole seconds (the file format's
// precision) between 1933 and 2069. A hand-written <integer> reads as decimal only,
// clamped to the 64-bit range; a <date> outside that range or of another form reads
// as absent, as does an integer with other characters. All members are safe to call
// from any thread.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    struct Value;
    using Array = std::vector<Value>;
    using Dictionary = std::map<QString, Value>;
    using Variant =
        std::variant<bool, int64_t, double, QString, QByteArray, QDateTime, Array, Dictionary>;

    // One stored value. Construct it from the C++ value: Value(true), Value(int64_t{5}),
    // Value(0.6), Value(QStringLiteral("ru")), Value(QByteArray(...)), Value(QDateTime),
    // Value(Array{...}), Value(Dictionary{...}).
    struct Value : Variant {
        using Variant::Variant;
        Value(const char* text)
            : Variant(QString::fromUtf8(text)) {}
        Value(int number)
            : Variant(int64_t{number}) {}

        const Variant& variant() const { return *this; }
        bool operator==(const Value& other) const { return variant() == other.variant(); }
    };

    // When the file learns of a change.
    enum class FileWrite {
        // Before the setter returns, or, while another writer holds the file, once it lets go;
        // a failed write is the setter's error.
        now,
        // Once, at the end of the current turn of the event loop of the store's thread,
        // together with every other change made until then. An immediate write of a later
        // change writes it too, and so does the store's destruction or the application's
        // quitting. A failed write is reported as a warning then.
        coalesced,
    };

    struct Error {
        enum class Kind {
            // The value cannot be kept in the file as it is (an invalid or out-of-range
            // date, text with control characters the format cannot hold). Nothing changed.
            unrepresentable,
            // The value is in effect for this run but the file could not be written.
            writeFailed,
        };
        Kind kind = Kind::writeFailed;
        QString detail;

        QString description() const;
        bool operator==(const Error&) const = default;
    };
    using Result = std::expected<void, Error>;

    // A store over the given file; a missing file is an empty store. An unreadable file
    // is left in place (and also starts an empty store) until the first change, which
    // moves it aside (SetAsideFile: "<file>.unreadable", then "<file>.unreadable-2", …, never
    // over an earlier one) before writing a new one. Something other than a regular file (a
    // folder, a pipe) starts an empty store too, and is never written over.
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);
    // Writes a change still waiting for its coalesced write or for another writer to let go.
    ~UserDefaults() override;

    // The process-wide store over standardFilePath(), made on first use, never destroyed
    // (a coalesced change still reaches the file when the application quits). It belongs
    // to the main thread when an application exists.
    static UserDefaults& standard();
    // $XDG_CONFIG_HOME (else ~/.config) + "/Orsan/com.tesvar.orsan.plist".
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    bool contains(const QString& key) const;
    QStringList keys() const;
    std::optional<Value> value(const QString& key) const;

    // Typed getters: the stored value when it has exactly this type, else none (absent
    // or another type). realValue also gives an integer as a real, and integerValue an
    // integral real, because a number written by hand may use either element.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<int64_t> integerValue(const QString& key) const;
    std::optional<double> realValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QDateTime> dateValue(const QString& key) const;
    std::optional<Array> arrayValue(const QString& key) const;
    std::optional<Dictionary> dictionaryValue(const QString& key) const;

    // The plain readings of a settings key, which never fail: absent or unconvertible
    // gives false / 0. Numbers convert between each other and to Booleans (non-zero is
    // true); text converts as a user would expect ("YES", "true", "1" are true; "0.5"
    // is 0.5 in any locale).
    bool plainBool(const QString& key) const;
    int64_t plainInteger(const QString& key) const;
    double plainReal(const QString& key) const;

    // Store a value, replacing any value of any type. An equal value changes nothing:
    // no write and no signal (an immediate write compares with what the file holds now, a
    // coalesced one with what this store last saw). A date is truncated to its whole second before
    // storing. The value is in effect and the signal sent before the call returns, whatever the
    // write; a value the file cannot hold is refused at once either way.
    Result set(const QString& key, const Value& value, FileWrite write = FileWrite::now);
    // Remove a key; removing an absent key changes nothing.
    Result remove(const QString& key, FileWrite write = FileWrite::now);

    // A change worked out from a key's value (none: absent), giving its new value (none: the key
    // is removed). It runs under the store's lock and must not call the store.
    using Edit = std::function<std::optional<Value>(const std::optional<Value>& current)>;
    // Changes a key by an edit of its value rather than by a whole new value: the edit is made
    // now over the value in effect (an immediate write reads the file first), and made again over
    // what the file holds at each write until the change is written, so that what other
    // instances changed in the value meanwhile stays (an entry another instance added to a
    // list). Otherwise as set() and remove(); where the edit gives a value the file cannot hold,
    // the value stays as it is.
    Result update(const QString& key, Edit edit, FileWrite write = FileWrite::now);

    // Takes in what the file holds now: the values other instances wrote or removed since this
    // store last read it, each signalled as a change; this store's own unwritten changes stay.
    // A file that is missing or unreadable changes nothing.
    void refresh();

protected:
    void timerEvent(QTimerEvent* event) override;

signals:
    // After every change of a key (set to a different value, or removed), on the
    // thread that made the change, or that took in the change of another instance.
    void changed(const QString& key);

private:
    // How a change came: a whole value (or a removal), which replaces the key's earlier unwritten
    // edits, or an edit, made after them.
    enum class Change { whole, edit };
    Result store(const QString& key, const Edit& edit, Change change, FileWrite write);
    // Takes the file's values (none: missing or unreadable) as this store's, but for its own
    // unwritten changes, made again over them; the keys whose values changed.
    QStringList takeInLocked(const std::optional<Dictionary>& file);
    // Writes this store's unwritten changes over what the file holds now; changedElsewhere gains
    // the keys taken in from it. Called without the store's lock: it waits at most patience for
    // another writer to let go of the folder's lock, and takes the store's lock only once it has
    // that one. When the other writer does not let go, nothing is written, m_waitsForWriter and
    // m_changePending say so, and so does the result's putOff.
    struct WriteOutcome {
        Result result;
        bool putOff = false;
    };
    WriteOutcome writeUnwritten(QStringList& changedElsewhere, std::chrono::milliseconds patience);
    void signalChanges(const QStringList& keys);
    // Writes pending changes when the application quits; false without an application.
    bool watchQuit();
    void queueCoalescedWrite();
    // Tries the write again from the store's thread until the other writer lets go.
    void retryWhenTheWriterLetsGo();

    // Which try of a write: the one its caller asked for, a later one while another writer
    // held the file, or the last one before the store or the application goes away.
    enum class Attempt { asCalled, retry, last };
    static std::chrono::milliseconds patienceOf(Attempt attempt);
    // Writes when a change is still unwritten (coalesced, or put off for another writer);
    // endsQueuedWrite when the queued write itself runs, so that the next coalesced change
    // queues a new one. signalsTakenIn: whether keys taken in from the file are signalled.
    void writePendingChange(bool endsQueuedWrite, Attempt attempt, bool signalsTakenIn = true);

    const QString m_filePath;
    mutable QMutex m_mutex;
    Dictionary m_values;
    // The changes of keys this store set, removed or edited that the file does not hold yet, in
    // the order they were made; a failed write keeps them for the next one.
    std::map<QString, std::vector<Edit>> m_unwritten;
    // A change is not in the file yet, to be written by a queued write, a later try, the
    // store's going away or the application's quitting.
    bool m_changePending = false;
    // The last try found another writer holding the file.
    bool m_waitsForWriter = false;
    // Tries again while m_waitsForWriter; only on the store's thread.
    QBasicTimer m_retryTimer;
    // A queued write is waiting for the store's thread.
    bool m_writeQueued = false;
    // The application whose quitting writes a pending change.
    QPointer<QObject> m_quitWatchedApplication;
};
