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
