#pragma once

#include <QString>

// Starts the program's windows the way the program does (shared state first, then the seven
// windows in start-up order) and tears them down again at the end of the scope.
class ProgramUnderTest {
public:
    ProgramUnderTest();
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;
};

// The source and build folders of the project (from the test's environment).
QString SourceDir();
QString BuildDir();
