#include "common/Shared.h"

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
