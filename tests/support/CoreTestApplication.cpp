#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// One application object for the run, made on the main thread before any case. The network
// helpers need its event loop, and a case that starts its work on other threads (several
// sessions at once) must not leave those threads to race for making it.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "zentu_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication *m_app = nullptr;
};

const auto *environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
