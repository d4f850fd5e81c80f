#include "support/TestSupport.h"

#include "app/Main.h"

ProgramUnderTest::ProgramUnderTest() {
    InitMainModule();
    CreateApplicationWindows();
}

ProgramUnderTest::~ProgramUnderTest() {
    DestroyApplicationWindows();
}

QString SourceDir() {
    return qEnvironmentVariable("SONIVALE_SOURCE_DIR");
}

QString BuildDir() {
    return qEnvironmentVariable("SONIVALE_BUILD_DIR");
}

void UsePrivateHome(const QString& home) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
