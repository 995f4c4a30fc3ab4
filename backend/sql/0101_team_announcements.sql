-- The database announces changes of a business's team on its team topic "business_<id>", so
-- that every member's workspace hears of them however they came about, and from whom: a
-- member who leaves may no longer send on the topic, but the owner must still learn of it.
--
-- realtime.send broadcasts a message on a topic once the transaction commits (NOTIFY on the
-- change channel, which every realtime server hears). The servers deliver it as a broadcast
-- to the channels of that topic whose users may read it then (the topic's row policies on
-- realtime.messages); a member who has just lost the business still gets this one message,
-- as the last one on their channel. Only the database's own functions call it: a client that
-- could would write on any private topic unchecked.

CREATE OR REPLACE FUNCTION realtime.send(payload jsonb, event text, topic text, private boolean DEFAULT true)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  message jsonb;
  body text;
  stored bigint;
BEGIN
  IF coalesce(topic, '') = '' OR coalesce(event, '') = '' THEN
    RAISE EXCEPTION 'realtime.send needs a topic and an event' USING ERRCODE = '22023';
  END IF;
  -- The sequence number keeps NOTIFY from folding two equal messages of one transaction.
  message := jsonb_build_object('seq', nextval('realtime.change_seq'),
                                'broadcast', jsonb_build_object('topic', topic, 'event', event,
                                                                'payload', coalesce(payload, '{}'::jsonb),
                                                                'private', coalesce(private, true)));
  body := message::text;
  IF octet_length(body) > 7000 THEN
    INSERT INTO realtime.changes(payload) VALUES (message) RETURNING id INTO stored;
    body := jsonb_build_object('change_id', stored)::text;
  END IF;
  PERFORM pg_notify('zentu_realtime', body);
END
$$;

REVOKE ALL ON FUNCTION realtime.send(jsonb, text, text, boolean) FROM PUBLIC, anon, authenticated, service_role;

-- One "team_change" per change of a member's record, as the team's workspaces know them:
--   "member_joined"       an invitation was claimed;
--   "member_left"         an active member gave up the membership themselves (leaving, or
--                         deleting their account);
--   "member_removed"      a member or an invitation was revoked by someone else;
--   "member_deleted"      a member's record was deleted by someone else;
--   "permissions_changed" a member's permissions or sensitive-data flag changed.
-- A new invitation concerns nobody yet. Rows that go with their business (its deletion)
-- announce nothing: the topic goes with it.
CREATE FUNCTION public.announce_team_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  action text;
  business uuid;
  actor uuid := auth.uid();
BEGIN
  IF TG_OP = 'INSERT' THEN
    business := NEW.business_id;
    IF NEW.role = 'member' AND NEW.status = 'active' THEN
      action := 'member_joined';
    END IF;
  ELSIF TG_OP = 'UPDATE' THEN
    business := NEW.business_id;
    IF NEW.role = 'member' THEN
      IF OLD.status <> 'active' AND NEW.status = 'active' THEN
        action := 'member_joined';
      ELSIF OLD.status <> NEW.status AND OLD.status = 'active' AND actor IS NOT NULL AND actor = OLD.user_id THEN
        action := 'member_left';
      ELSIF OLD.status <> NEW.status AND NEW.status = 'revoked' THEN
        action := 'member_removed';
      ELSIF OLD.status = NEW.status AND (OLD.permissions IS DISTINCT FROM NEW.permissions
                                         OR OLD.hide_sensitive_data IS DISTINCT FROM NEW.hide_sensitive_data) THEN
        action := 'permissions_changed';
      END IF;
    END IF;
  ELSE
    business := OLD.business_id;
    IF OLD.role = 'member' AND EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
      IF actor IS NOT NULL AND actor = OLD.user_id THEN
        action := CASE WHEN OLD.status = 'active' THEN 'member_left' END;
      ELSE
        action := 'member_deleted';
      END IF;
    END IF;
  END IF;
  IF action IS NOT NULL THEN
    PERFORM realtime.send(jsonb_build_object('action', action), 'team_change', 'business_' || business::text, true);
  END IF;
  RETURN NULL;
END
$$;

REVOKE ALL ON FUNCTION public.announce_team_change() FROM PUBLIC, anon, authenticated;

CREATE TRIGGER business_memberships_95_announce AFTER INSERT OR UPDATE OR DELETE ON public.business_memberships
  FOR EACH ROW EXECUTE FUNCTION public.announce_team_change();
