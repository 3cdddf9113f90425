// The account tests run on a QCoreApplication: QCoro tasks, Qt Network and QtKeychain all need
// its event loop, which QCoro::waitFor turns while a test waits for a flow.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
