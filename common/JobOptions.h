#pragma once

#include <QString>

// What the encoder commands take from the options: the eight switch strings and a few controls.
struct CommandOptions {
    QString mp3Switches, oggSwitches, flacSwitches, apeSwitches, mpcSwitches, spxSwitches,
        wvSwitches, aacSwitches;
    int aacContainer = 0;                             // cbAacContainer: 0 ".aac", 1 ".mp4"
    bool oggResample = false;                         // chbOggResample
    QString oggBitrate = QStringLiteral("128");       // edOggBitrate
    int oggResampleIndex = 7;                         // cbOggResample
    QString apeConvertLevel = QStringLiteral("3000"); // cmbApeConvert ("1000" to "5000")
};

// Item indexes of the options' cbOutputExists: what happens to an output name already taken.
enum OutputExistsPolicy : int {
    oePolicyRename = 0,    // the first free numbered name
    oePolicyOverwrite = 1, // delete the existing file
    oePolicyAsk = 2,       // the dialog for an existing output file
};

// Items of the options' cbConvComplete.
enum CompletionAction : int {
    caFlashWindow = 0,
    caOpenOutputFolder = 1,
    caNothing = 2,
    caBeep = 3,
    caCloseProgram = 4,
    caShutdown = 5,
};

// The options a conversion job runs with, taken once at its start.
struct ConversionOptions {
    CommandOptions commands;
    int outputExists = oePolicyAsk; // the dialog's design states
    int completionAction = caFlashWindow;
    bool copyTags = true;
    bool deleteSource = false;
    bool clearList = true;
    int wmaAttributes = 4; // item of cbWmaAttributes
};
