-- Who may use a private broadcast and presence topic, decided by row policies on
-- realtime.messages as the hosted backend has it: a SELECT policy lets a user receive on the
-- topic (realtime.topic() names it), an INSERT policy lets them send; the column "extension"
-- tells broadcast from presence. The server asks realtime.topic_rights when a private channel
-- is joined, for each message sent on it, and for each subscriber a message is delivered to.
-- Nothing is ever kept in realtime.messages: every row written to ask is rolled back.

CREATE TABLE IF NOT EXISTS realtime.messages (
  topic       text NOT NULL,
  extension   text NOT NULL,
  payload     jsonb,
  event       text,
  private     boolean DEFAULT false,
  updated_at  timestamp NOT NULL DEFAULT now(),
  inserted_at timestamp NOT NULL DEFAULT now(),
  id          uuid NOT NULL DEFAULT gen_random_uuid(),
  PRIMARY KEY (id, inserted_at)
);
ALTER TABLE realtime.messages ENABLE ROW LEVEL SECURITY;
ALTER DEFAULT PRIVILEGES IN SCHEMA realtime REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
GRANT USAGE ON SCHEMA realtime TO anon, authenticated, service_role;
GRANT SELECT, INSERT, UPDATE ON realtime.messages TO anon, authenticated, service_role;

-- The rules the server used to ask before row policies decided.
DROP FUNCTION IF EXISTS realtime.authorize_changes(jsonb, text, text, text, text);
DROP FUNCTION IF EXISTS realtime.authorize_topic(jsonb, text, boolean);
DROP FUNCTION IF EXISTS realtime.may_read_user_rows(uuid, uuid);
DROP FUNCTION IF EXISTS realtime.is_business_member(uuid, uuid);
