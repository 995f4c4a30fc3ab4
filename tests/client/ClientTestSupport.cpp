/*
 * Gives the client tests an event loop to wait on, a database schema to work with, and users and
 * clients to act as. The waits run Qt's event loop on the calling thread, because replies and
 * socket messages are delivered there. Schema and users are written straight to the database over
 * an admin connection, while the clients go through the server's public interface. A server-backed
 * test calls ensureFixtureSchema() before it touches the fixture tables, then creates a user,
 * makes a client and signs in.
 */
#include "ClientTestSupport.h"

#include "TestBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace ClientTest {

void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
        // static like the application itself. An application that already exists is left in place.
        static int argc = 1;
        static char name[] = "client_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    QCoreApplication::setOrganizationName("ZentuClientTests");
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0, and one that comes true in the last round still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a whole core.
        QThread::msleep(2);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

void ensureFixtureSchema()
{
    // The advisory lock belongs to the database session, so locking, script and unlocking must use
    // this one connection. Without the lock two processes could both find the table missing, and
    // the second CREATE TABLE would fail.
    auto db = TestBackend::admin();
    // Test processes run side by side: one of them creates, the others wait.
    db->exec("SELECT pg_advisory_lock(77001)");
    // The tables are created only if the items table is missing, so an edit to their definition
    // does not reach a database that already has them. The functions are replaced on every call
    // and do pick up edits.
    db->execScript(R"sql(
DO $$
BEGIN
  IF to_regclass('public.client_fixture_items') IS NULL THEN
    CREATE TABLE public.client_fixture_items (
      id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
      user_id uuid NOT NULL DEFAULT auth.uid(),
      name text NOT NULL,
      sku text,
      price numeric,
      archived boolean NOT NULL DEFAULT false,
      note text,
      UNIQUE (user_id, sku));
    ALTER TABLE public.client_fixture_items ENABLE ROW LEVEL SECURITY;
    CREATE POLICY own_rows ON public.client_fixture_items
      USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
    CREATE TABLE public.client_fixture_bills (
      id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
      user_id uuid NOT NULL DEFAULT auth.uid(),
      item_id bigint NOT NULL REFERENCES public.client_fixture_items(id) ON DELETE CASCADE,
      bill_number text NOT NULL);
    ALTER TABLE public.client_fixture_bills ENABLE ROW LEVEL SECURITY;
    CREATE POLICY own_rows ON public.client_fixture_bills
      USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
    ALTER PUBLICATION supabase_realtime ADD TABLE public.client_fixture_items;
  END IF;
END
$$;
CREATE OR REPLACE FUNCTION public.client_fixture_sum(p_a numeric, p_b numeric) RETURNS numeric
  LANGUAGE sql AS 'SELECT p_a + p_b';
CREATE OR REPLACE FUNCTION public.client_fixture_fail(p_message text) RETURNS void
  LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION USING MESSAGE = p_message, DETAIL = 'the detail text', HINT = 'the hint text',
                        ERRCODE = 'P0001';
END
$$;
CREATE OR REPLACE FUNCTION public.client_fixture_rows() RETURNS SETOF public.client_fixture_items
  LANGUAGE sql STABLE AS 'SELECT * FROM public.client_fixture_items ORDER BY id';
)sql");
    db->exec("SELECT pg_advisory_unlock(77001)");
}

TestUser createPasswordUser(const QString &tag)
{
    TestUser user;
    user.email = TestBackend::uniqueEmail(tag);
    auto db = TestBackend::admin();
    // The user is written directly into the auth table. A set email_confirmed_at lets the password
    // sign-in work without a confirmation mail, and bcrypt's lowest cost, 4, keeps creating users
    // quick.
    const PgResult row = db->exec(
        "INSERT INTO auth.users(email, encrypted_password, email_confirmed_at) "
        "VALUES ($1, extensions.crypt($2, extensions.gen_salt('bf', 4)), now()) RETURNING id::text",
        {user.email.toUtf8(), TestUser::password().toUtf8()});
    user.id = row.text(0, 0);
    return user;
}

std::unique_ptr<BackendClient> makeClient(const QTemporaryDir &dir, const QString &baseUrl, BackendOptions options)
{
    ensureApp();
    // Replaces any settings file the caller put in `options`. Clients given the same directory
    // share one preference file, so separate clients need separate directories.
    options.settingsFile = dir.filePath("preferences.ini");
    return std::make_unique<BackendClient>(baseUrl.isEmpty() ? TestBackend::url() : baseUrl,
                                           QString::fromUtf8(TestBackend::publishableKey()), options);
}

} // namespace ClientTest
