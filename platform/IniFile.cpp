/*
 * Reads an ini text file into a list of sections, each holding its entries in file order plus a
 * hash from case-folded key to entry index, with a second hash from folded section name to section
 * index; section 0 is the root section. Lookups go through these hashes. Writes, key deletes and
 * section erases change memory at once and are also logged as changes. Save rereads the file,
 * replays the log over what it found, and replaces the file, clearing the log only when the
 * replace succeeds. BeginUpdate and EndUpdate hold Save back until the outermost EndUpdate.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

// Names are found through this form, so that a look-up takes constant time whatever the size.
QString Folded(const QString& name) {
    return name.toCaseFolded();
}

} // namespace

QString DecodeTextFile(const QByteArray& bytes) {
    QByteArray data = bytes;
    // A UTF-8 byte order mark is dropped here, because trimmed() keeps it and it would keep a
    // header on the first line from starting with '['.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // The buffer is decoded in one call, so hasError afterwards tells whether any sequence in the
    // whole file was invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // When this codec is not available, Latin-1 is the last resort; it maps every byte to a
    // character and cannot fail.
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(data);
    return QString::fromLatin1(data);
}

BoundedRead ReadBoundedFile(const QString& path, qint64 limit, QByteArray& bytes) {
    // Bytes are cleared first, so the caller gets empty bytes on every fault. A missing path is
    // not NotRegular; it fails at open as Unreadable.
    bytes.clear();
    BoundedRead result;
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        result.fault = BoundedRead::Fault::NotRegular;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.fault = BoundedRead::Fault::Unreadable;
        result.error = file.errorString();
        return result;
    }
    // Reading up to limit+1 bytes catches a file that grew after its size was taken: with limit
    // 100, a reported size of 100 reads up to 101 bytes, and 101 back means TooLarge. A file
    // already over the limit is not read at all.
    if (file.size() <= limit)
        bytes = file.read(limit + 1);
    if (file.size() > limit || bytes.size() > limit) {
        bytes.clear();
        result.fault = BoundedRead::Fault::TooLarge;
    }
    return result;
}

IniFile::IniFile(QString path) : path_(std::move(path)) {
    // With an empty path this leaves only the empty root section.
    Reload();
}

void IniFile::Reload() {
    // The log is dropped before the read, so unsaved writes are lost here, unlike Save, which
    // replays them.
    changes_.clear();
    ReadFile();
}

void IniFile::ReadFile() {
    // The root section and its index are rebuilt before the early returns, so sections_[0] is the
    // root even when there is no path or the file cannot be opened.
    sections_.clear();
    sections_.append(Section{});
    IndexSections();
    if (path_.isEmpty())
        return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeTextFile(file.readAll());
    // Lines before the first header go to the root section.
    qsizetype current = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // A repeated header in any case returns to the existing section, so its keys merge.
            // "[]" maps to the root, because the empty name folds to the root's key.
            current = SectionIndex(trimmed.mid(1, trimmed.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq is taken on the untrimmed line: -1 (no '=') and 0 are skipped. A line like " =x" gets
        // past this and is dropped as an empty key below. A ';' line is skipped even when it holds
        // '='.
        if (eq <= 0 || trimmed.startsWith(u';'))
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        Section& s = sections_[current];
        // The first one wins, as the profile routines read it.
        const QString folded = Folded(key);
        if (s.keys.contains(folded))
            continue;
        s.keys.insert(folded, s.entries.size());
        // The value is everything after the first '=', trimmed, so "a = b=c" gives key "a" and
        // value "b=c".
        s.entries.append(Entry{key, line.mid(eq + 1).trimmed().toString()});
    }
}

void IniFile::IndexSections() {
    // Rebuilt from scratch because removing a section shifts the index of every later one.
    sectionIds_.clear();
    for (qsizetype i = 0; i < sections_.size(); ++i)
        sectionIds_.insert(Folded(sections_[i].name), i);
}

void IniFile::IndexKeys(Section& section) {
    // Rebuilt after an entry removal for the same reason: later entries move down by one.
    section.keys.clear();
    for (qsizetype i = 0; i < section.entries.size(); ++i)
        section.keys.insert(Folded(section.entries[i].key), i);
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
    const auto it = sectionIds_.constFind(Folded(name));
    // The pointer stays valid only until sections_ next changes.
    return it == sectionIds_.cend() ? nullptr : &sections_[*it];
}

qsizetype IniFile::SectionIndex(const QString& name) {
    const QString folded = Folded(name);
    const auto it = sectionIds_.constFind(folded);
    if (it != sectionIds_.cend())
        return *it;
    // A new section goes at the end and keeps the spelling of the name it was first given.
    sections_.append(Section{name, {}, {}});
    sectionIds_.insert(folded, sections_.size() - 1);
    return sections_.size() - 1;
}

const IniFile::Entry* IniFile::FindEntry(const QString& section, const QString& key) const {
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto it = s->keys.constFind(Folded(key));
    return it == s->keys.cend() ? nullptr : &s->entries[*it];
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Entry* e = FindEntry(section, key);
    return e ? e->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const Entry* e = FindEntry(section, key);
    if (!e)
        return def;
    bool ok = false;
    // Only whole base-10 numbers in int range parse, so "12abc", an empty value and an overflowing
    // number all give def.
    const int value = e->value.trimmed().toInt(&ok);
    return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // Any nonzero integer is true. Text that is not a number falls back to def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break would end the value early and start a bogus line on the next read.
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' ');
    return Record({Change::Kind::Write, section, key, clean});
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::BeginUpdate() {
    ++updateDepth_;
}

bool IniFile::EndUpdate() {
    // An unmatched EndUpdate (depth 0) does nothing and returns true. After Begin, Begin, End the
    // depth is 1 and nothing is written; the next End reaches 0 and saves, but only when changes
    // are pending.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return true;
    return changes_.isEmpty() || Save();
}

bool IniFile::Record(Change change) {
    // Memory is updated even without a path. A logged change stays logged when Save fails, so the
    // next Save tries it again.
    Apply(change);
    if (path_.isEmpty())
        return false;
    changes_.append(std::move(change));
    return updateDepth_ > 0 || Save();
}

void IniFile::Apply(const Change& change) {
    switch (change.kind) {
    case Change::Kind::Write: {
        // Write creates the section when it is missing. An existing key keeps its place and its
        // original spelling; only the value changes.
        Section& s = sections_[SectionIndex(change.section)];
        const QString folded = Folded(change.key);
        const auto it = s.keys.constFind(folded);
        if (it != s.keys.cend()) {
            s.entries[*it].value = change.value;
        } else {
            s.keys.insert(folded, s.entries.size());
            s.entries.append(Entry{change.key, change.value});
        }
        break;
    }
    case Change::Kind::DeleteKey: {
        const auto it = sectionIds_.constFind(Folded(change.section));
        if (it == sectionIds_.cend())
            break;
        Section& s = sections_[*it];
        const auto k = s.keys.constFind(Folded(change.key));
        if (k == s.keys.cend())
            break;
        s.entries.removeAt(*k);
        IndexKeys(s);
        break;
    }
    case Change::Kind::EraseSection: {
        const auto it = sectionIds_.constFind(Folded(change.section));
        if (it == sectionIds_.cend())
            break;
        const qsizetype i = *it;
        // The root section is emptied but never removed, which keeps sections_[0] the root.
        if (i == 0) {
            sections_[0].entries.clear();
            sections_[0].keys.clear();
        } else {
            sections_.removeAt(i);
            IndexSections();
        }
        break;
    }
    }
}

bool IniFile::SectionExists(const QString& section) const {
    const Section* s = FindSection(section);
    // The root always exists in memory, so the empty name counts only when the root has entries. A
    // named section exists even with no keys.
    return s && (!section.isEmpty() || !s->entries.isEmpty());
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return FindEntry(section, key) != nullptr;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            keys << e.key;
    return keys;
}

bool IniFile::EraseSection(const QString& section) {
    return Record({Change::Kind::EraseSection, section, {}, {}});
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
    return Record({Change::Kind::DeleteKey, section, key, {}});
}

bool IniFile::Save() {
    if (path_.isEmpty())
        return false;
    // Others (the sibling program's hand-over) may have written the file since it was read:
    // their values stay, and this store's own changes go over them.
    ReadFile();
    for (const Change& change : std::as_const(changes_))
        Apply(change);
    // If the folder cannot be made, the open below fails and Save returns false.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString text;
    for (const Section& s : sections_) {
        if (!s.name.isEmpty())
            text += '[' + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += e.key + '=' + e.value + '\n';
        // A blank line follows each named or non-empty section; an empty root writes nothing at
        // all.
        if (!s.name.isEmpty() || !s.entries.isEmpty())
            text += '\n';
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // old file in place.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    changes_.clear();
    return true;
}
