#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The engine's view and the host's window are widgets: the tests need one QApplication for the whole run.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "zentu_tests";
        static char *argv[] = {name, nullptr};
        // No display is needed: run on the offscreen platform unless told otherwise.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QApplication *m_app = nullptr;
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
