// Editor tests run offscreen inside the program's own application object, so errors that
// escape a handler take the same road as in the window.
#include "dialogs/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tkm::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
