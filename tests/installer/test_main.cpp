// The installer tests run on a QCoreApplication: the flash model hands its background task's
// results back through the event loop, which the tests turn while they wait.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
