// The live query a list binds to: the newest load started wins whatever order loads end in,
// a burst of changes becomes one quiet reload, and a failure is a state with its words that a
// later load clears.
#include "WidgetTest.h"
#include "services/core/LiveQuery.h"
#include "utils/AppException.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One load the test ends: with rows or with a failure.
class PendingLoad : public QObject {
    Q_OBJECT
public:
    QCoro::Task<QStringList> rows()
    {
        co_await qCoro(this, &PendingLoad::ended);
        if (!m_failure.isEmpty())
            throw AppException(m_failure);
        co_return m_rows;
    }
    void finish(QStringList rows)
    {
        m_rows = std::move(rows);
        emit ended();
    }
    void fail(QString failure)
    {
        m_failure = std::move(failure);
        emit ended();
    }
signals:
    void ended();

private:
    QStringList m_rows;
    QString m_failure;
};

// A query whose every load waits for the test.
struct Fixture {
    QObject owner;
    QList<std::shared_ptr<PendingLoad>> loads;
    int changes = 0;
    LiveQuery<QStringList> *query;
    explicit Fixture(int pauseMs = LiveQueryBase::defaultPauseMs)
    {
        query = new LiveQuery<QStringList>(
            [this]() -> QCoro::Task<QStringList> {
                auto load = std::make_shared<PendingLoad>();
                loads << load;
                co_return co_await load->rows();
            },
            {}, &owner, pauseMs);
        QObject::connect(query, &LiveQueryBase::changed, &owner, [this] { ++changes; });
    }
};

} // namespace

TEST(LiveQueryTest, NewestLoadStartedWinsWhateverOrderLoadsEnd)
{
    Fixture f;
    f.query->reload();
    f.query->refresh();
    ASSERT_EQ(f.loads.size(), 2);
    f.loads[1]->finish({QStringLiteral("newer")});
    WAIT_EQ(f.query->loadsSettled(), 1, 2000);
    EXPECT_EQ(f.query->state(), LiveQueryBase::State::loaded);
    f.loads[0]->finish({QStringLiteral("older")});
    WAIT_EQ(f.query->loadsSettled(), 2, 2000);
    EXPECT_EQ(f.query->rows(), QStringList{QStringLiteral("newer")});

    // An older failure does not turn the newer rows into a failure either.
    f.query->refresh();
    f.query->refresh();
    f.loads[3]->finish({QStringLiteral("newest")});
    WAIT_EQ(f.query->loadsSettled(), 3, 2000);
    f.loads[2]->fail(QStringLiteral("Timed out"));
    WAIT_EQ(f.query->loadsSettled(), 4, 2000);
    EXPECT_EQ(f.query->state(), LiveQueryBase::State::loaded);
    EXPECT_EQ(f.query->rows(), QStringList{QStringLiteral("newest")});
}

TEST(LiveQueryTest, FailureIsAStateWithItsWordsUntilARetryLoads)
{
    Fixture f;
    f.query->reload();
    f.loads[0]->fail(QStringLiteral("No connection"));
    WAIT_UNTIL(f.query->isFailed(), 2000);
    EXPECT_EQ(f.query->failure(), QStringLiteral("No connection"));

    // A reload says loading again; a quiet refresh keeps what is shown until it ends.
    f.query->refresh();
    EXPECT_TRUE(f.query->isFailed());
    f.loads[1]->fail(QStringLiteral("Still no connection"));
    WAIT_EQ(f.query->failure(), QStringLiteral("Still no connection"), 2000);
    f.query->reload();
    EXPECT_TRUE(f.query->isLoading());
    EXPECT_TRUE(f.query->failure().isEmpty());
    f.loads[2]->finish({QStringLiteral("back")});
    WAIT_EQ(f.query->state(), LiveQueryBase::State::loaded, 2000);
    EXPECT_TRUE(f.query->failure().isEmpty());
    EXPECT_EQ(f.query->rows(), QStringList{QStringLiteral("back")});
}

TEST(LiveQueryTest, BurstOfChangesBecomesOneQuietReloadAfterThePause)
{
    Fixture f(50);
    f.query->reload();
    f.loads[0]->finish({QStringLiteral("first")});
    WAIT_EQ(f.query->state(), LiveQueryBase::State::loaded, 2000);
    for (int i = 0; i < 5; ++i)
        f.query->noteChange();
    EXPECT_EQ(f.loads.size(), 1); // nothing before the pause
    WAIT_EQ(f.loads.size(), 2, 2000);
    EXPECT_EQ(f.query->state(), LiveQueryBase::State::loaded); // the rows stay shown meanwhile
    f.loads[1]->finish({QStringLiteral("second")});
    WAIT_EQ(f.query->rows(), QStringList{QStringLiteral("second")}, 2000);
    EXPECT_FALSE(f.query->isChangePending()); // nothing left of the burst to reload for
    EXPECT_EQ(f.loads.size(), 2); // one reload for the whole burst
}

TEST(LiveQueryTest, ALoadEndingAfterTheQueryIsGoneTouchesNothing)
{
    auto f = std::make_unique<Fixture>();
    f->query->reload();
    std::shared_ptr<PendingLoad> load = f->loads[0];
    f.reset();
    load->finish({QStringLiteral("late")}); // must not crash
    SUCCEED();
}

#include "LiveQueryTest.moc"
