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

QString StringsText(const char* key, const char* english) {
    const QString text = QLatin1String(english);
    return LangIni ? LangIni->ReadString(QStringLiteral("Strings"), QLatin1String(key), text)
                   : text;
}
