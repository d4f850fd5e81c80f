#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString DecodeTextFile(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    if (cp1252.isValid())
        return cp1252.decode(data);
    return QString::fromLatin1(data);
}

IniFile::IniFile(QString path) : path_(std::move(path)) {
    Reload();
}

void IniFile::Reload() {
    sections_.clear();
    sections_.append(Section{});
    if (path_.isEmpty())
        return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeTextFile(file.readAll());
    Section* current = &sections_[0];
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            current = &SectionFor(trimmed.mid(1, trimmed.size() - 2).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || trimmed.startsWith(';'))
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry& e : current->entries) {
            if (SameName(e.key, key)) {
                replaced = true; // the first one wins, as the profile routines read it
                break;
            }
        }
        if (!replaced)
            current->entries.append(Entry{key, value});
    }
}

const IniFile::Section* IniFile::FindSection(const QString& name) const {
    for (const Section& s : sections_)
        if (SameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section& IniFile::SectionFor(const QString& name) {
    for (Section& s : sections_)
        if (SameName(s.name, name))
            return s;
    sections_.append(Section{name, {}});
    return sections_.last();
}

const IniFile::Entry* IniFile::FindEntry(const QString& section, const QString& key) const {
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Entry& e : s->entries)
        if (SameName(e.key, key))
            return &e;
    return nullptr;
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
    const int value = e->value.trimmed().toInt(&ok);
    return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // A line break would end the value early and start a bogus line on the next read.
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' ');
    Section& s = SectionFor(section);
    bool found = false;
    for (Entry& e : s.entries) {
        if (SameName(e.key, key)) {
            e.value = clean;
            found = true;
            break;
        }
    }
    if (!found)
        s.entries.append(Entry{key, clean});
    return Save();
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::SectionExists(const QString& section) const {
    const Section* s = FindSection(section);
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
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (SameName(sections_[i].name, section)) {
            if (i == 0)
                sections_[0].entries.clear();
            else
                sections_.removeAt(i);
            return Save();
        }
    }
    return true;
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
    for (Section& s : sections_) {
        if (!SameName(s.name, section))
            continue;
        for (qsizetype i = 0; i < s.entries.size(); ++i) {
            if (SameName(s.entries[i].key, key)) {
                s.entries.removeAt(i);
                return Save();
            }
        }
    }
    return true;
}

bool IniFile::Save() const {
    if (path_.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString text;
    for (const Section& s : sections_) {
        if (!s.name.isEmpty())
            text += '[' + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += e.key + '=' + e.value + '\n';
        if (!s.name.isEmpty() || !s.entries.isEmpty())
            text += '\n';
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}
