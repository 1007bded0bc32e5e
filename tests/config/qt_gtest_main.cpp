#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need an application object; the offscreen platform comes from the test environment.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
