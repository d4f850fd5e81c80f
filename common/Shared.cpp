/*
 * Defines the shared state and the text lookups. Every text comes from the language file in
 * LangIni when one is loaded, with the English text as default, and formatted texts are filled by
 * FormatText, which also receives the English text.
 */
#include "common/Shared.h"

#include "platform/TextFormat.h"

std::unique_ptr<IniFile> LangIni;
const QString AppCaption = QStringLiteral("Sonivale");
QString SameAsSourceText;
QString EncodingText;
QString DecodingText;
QString RippingText;

QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches, WvSwitches,
    AacSwitches;

int TotalUnits = 0;
int DoneUnits = 0;
int PhasePercent = 0;

QString LangText(const char* section, const char* key, const char* english) {
    const QString text = QString::fromUtf8(english);
    return LangIni ? LangIni->ReadString(QLatin1String(section), QLatin1String(key), text) : text;
}

QString StringsText(const char* key, const char* english) {
    return LangText("Strings", key, english);
}

QString LangFormat(const char* section, const char* key, const char* english,
                   const QVariantList& args) {
    return FormatText(LangText(section, key, english), QString::fromUtf8(english), args);
}

QString StringsFormat(const char* key, const char* english, const QVariantList& args) {
    return LangFormat("Strings", key, english, args);
}

QString LangCount(const char* section, int count, KeyText one, KeyText several,
                  const QVariantList& args) {
    if (count == 1)
        return LangFormat(section, one.key, one.english, args);
    // For several, the count is put before the other values: LangCount(s, 3, one, several, {name})
    // fills the several-text with {3, name}.
    return LangFormat(section, several.key, several.english, QVariantList{count} + args);
}
