#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An ini-style store of string values grouped in sections, kept in one UTF-8 text file.
// Values of the empty section ("root values") stand before the first section header.
// Section and key names match without regard to case; values are stored verbatim.
// An IniFile with an empty path is bound to no file: every read returns its default
// and writes are dropped.
class IniFile {
public:
    explicit IniFile(QString path = {});

    const QString& FileName() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Each write replaces the file at once (temporary file and rename), unless an update is
    // open (BeginUpdate). Returns false when the file could not be written; the value is kept
    // in memory either way. A replace reads the file first and changes only the values this
    // store wrote or deleted since, so that values others wrote meanwhile are kept.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);

    // Many writes in one replace of the file: between BeginUpdate and EndUpdate writes change
    // only the memory, and EndUpdate writes the file once. Updates nest; the outermost
    // EndUpdate writes. Returns false when the file could not be written, and the file then
    // stays as it was.
    void BeginUpdate();
    bool EndUpdate();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSection(const QString& section) const; // key names, in file order
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // Reads the file again, dropping changes not yet written; a missing or unreadable file
    // gives an empty store.
    void Reload();

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> keys; // folded key name -> index into entries
    };

    // A change made by this store, replayed over the file's newest text when it is written.
    struct Change {
        enum class Kind { Write, DeleteKey, EraseSection };
        Kind kind;
        QString section;
        QString key;
        QString value;
    };

    void ReadFile();
    void Apply(const Change& change);
    bool Record(Change change);
    const Section* FindSection(const QString& name) const;
    qsizetype SectionIndex(const QString& name); // adds the section when missing
    const Entry* FindEntry(const QString& section, const QString& key) const;
    static void IndexKeys(Section& section);
    void IndexSections();
    bool Save();

    QString path_;
    QList<Section> sections_;              // sections_[0] is always the root section ""
    QHash<QString, qsizetype> sectionIds_; // folded section name -> index into sections_
    QList<Change> changes_;                // since the file was last read or written
    int updateDepth_ = 0;
};

// Decodes text read from a file: UTF-8 when it is valid UTF-8, else Windows-1252.
QString DecodeTextFile(const QByteArray& bytes);

// A whole file read only when it is a regular file (a link to one is followed) of at most
// `limit` bytes: a device or a pipe never ends, and no list comes near the limit.
struct BoundedRead {
    enum class Fault { None, Unreadable, NotRegular, TooLarge };
    Fault fault = Fault::None;
    QString error; // the system's reason, when Unreadable
    bool Ok() const { return fault == Fault::None; }
};
BoundedRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray& bytes);
