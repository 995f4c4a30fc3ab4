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

-- The topic being asked about, for policies.
CREATE OR REPLACE FUNCTION realtime.topic() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT nullif(current_setting('realtime.topic', true), '')
$$;

-- The API roles reach the schema for the policies' sake: the table and realtime.topic()
-- (and uuid_or_null, which policies on topics named after ids use). Nothing else in it is theirs.
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA realtime FROM PUBLIC;
ALTER DEFAULT PRIVILEGES IN SCHEMA realtime REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
GRANT USAGE ON SCHEMA realtime TO anon, authenticated, service_role;
GRANT SELECT, INSERT, UPDATE ON realtime.messages TO anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION realtime.topic(), realtime.uuid_or_null(text) TO PUBLIC;

-- The rights each of several tokens holds on `p_topic` for a message of `p_event` (NULL when
-- none in particular). `p_checks` is [{"claims": {...}, "need": ["broadcast_read", ...]}] with
-- rights among broadcast_read, broadcast_write, presence_read and presence_write; answers, in
-- the same order, the array of those rights granted. A right is granted when the role, with
-- those claims, could SELECT (read) or INSERT (write) a message of that extension on the topic.
CREATE OR REPLACE FUNCTION realtime.topic_rights(p_topic text, p_event text, p_checks jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  answers jsonb := '[]';
  check_item jsonb;
  granted text[];
  sub_role name;
  ext text;
  probe uuid;
  readable boolean;
BEGIN
  FOR check_item IN SELECT value FROM jsonb_array_elements(p_checks) LOOP
    granted := '{}';
    sub_role := realtime.api_role(check_item -> 'claims');
    IF sub_role IS NOT NULL THEN
      BEGIN
        PERFORM set_config('realtime.topic', p_topic, true);
        PERFORM set_config('request.jwt.claims', (check_item -> 'claims')::text, true);
        FOREACH ext IN ARRAY ARRAY['broadcast', 'presence'] LOOP
          IF check_item -> 'need' ? (ext || '_read') THEN
            INSERT INTO realtime.messages (topic, extension, event, private)
            VALUES (p_topic, ext, p_event, true) RETURNING id INTO probe;
            PERFORM set_config('role', sub_role, true);
            SELECT EXISTS (SELECT 1 FROM realtime.messages m WHERE m.id = probe) INTO readable;
            PERFORM set_config('role', 'none', true);
            IF readable THEN
              granted := granted || (ext || '_read');
            END IF;
          END IF;
          IF check_item -> 'need' ? (ext || '_write') THEN
            BEGIN
              PERFORM set_config('role', sub_role, true);
              INSERT INTO realtime.messages (topic, extension, event, private) VALUES (p_topic, ext, p_event, true);
              PERFORM set_config('role', 'none', true);
              granted := granted || (ext || '_write');
            EXCEPTION WHEN OTHERS THEN
              NULL;   -- refused by a policy (or anything else): no right
            END;
          END IF;
        END LOOP;
        -- Undo every row written above (the rights found are kept in `granted`).
        RAISE EXCEPTION USING ERRCODE = 'ZR001', MESSAGE = 'rolled back';
      EXCEPTION
        WHEN SQLSTATE 'ZR001' THEN
          NULL;
        WHEN OTHERS THEN
          RAISE WARNING 'realtime: rights on topic % could not be decided: %', p_topic, SQLERRM;
          granted := '{}';
      END;
    END IF;
    answers := answers || jsonb_build_array(to_jsonb(granted));
  END LOOP;
  RETURN answers;
END
$$;

REVOKE ALL ON FUNCTION realtime.topic_rights(text, text, jsonb) FROM PUBLIC;

-- The team topic of a business, "business_<id>": its members (the owner among them) receive
-- and send on it, broadcasts and presence alike.
CREATE POLICY business_topic_receive ON realtime.messages FOR SELECT TO authenticated
  USING (realtime.messages.extension IN ('broadcast', 'presence')
         AND (SELECT realtime.topic()) LIKE 'business\_%'
         AND realtime.uuid_or_null(substr((SELECT realtime.topic()), 10)) IN (SELECT public.member_business_ids()));
CREATE POLICY business_topic_send ON realtime.messages FOR INSERT TO authenticated
  WITH CHECK (realtime.messages.extension IN ('broadcast', 'presence')
              AND (SELECT realtime.topic()) LIKE 'business\_%'
              AND realtime.uuid_or_null(substr((SELECT realtime.topic()), 10)) IN (SELECT public.member_business_ids()));

-- The rules the server used to ask before row policies decided.
DROP FUNCTION IF EXISTS realtime.authorize_changes(jsonb, text, text, text, text);
DROP FUNCTION IF EXISTS realtime.authorize_topic(jsonb, text, boolean);
DROP FUNCTION IF EXISTS realtime.may_read_user_rows(uuid, uuid);
DROP FUNCTION IF EXISTS realtime.is_business_member(uuid, uuid);
