// The database driver needs an application object for the whole test run.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef JET_READER
    // Jet files are read through the helper the build made.
    qputenv("TKM_JET_READER", JET_READER);
#endif
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
