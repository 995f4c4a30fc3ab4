-- Who may join which realtime channel, decided against the claims of the token the client
-- joined with. The server asks these functions at join time, on every new access token and
-- now and then while a channel stays joined. Each answers NULL when allowed, else the reason.
-- The business tables come from later migrations, so they are looked up when a check runs.

CREATE OR REPLACE FUNCTION realtime.uuid_or_null(value text) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN value ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              THEN value::uuid END
$$;

-- An active membership, or the business's owner.
CREATE OR REPLACE FUNCTION realtime.is_business_member(member uuid, business uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  found boolean := false;
BEGIN
  IF member IS NULL OR business IS NULL THEN
    RETURN false;
  END IF;
  IF to_regclass('public.businesses') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.businesses WHERE id = $1 AND owner_id = $2)'
      INTO found USING business, member;
    IF found THEN
      RETURN true;
    END IF;
  END IF;
  IF to_regclass('public.business_memberships') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.business_memberships
                             WHERE business_id = $1 AND user_id = $2 AND status = ''active'')'
      INTO found USING business, member;
  END IF;
  RETURN coalesce(found, false);
END
$$;

-- Rows keyed by a user id are read by that user and by the active members of a business that
-- user owns (members work on the owner's books).
CREATE OR REPLACE FUNCTION realtime.may_read_user_rows(reader uuid, row_user uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  found boolean := false;
BEGIN
  IF reader IS NULL OR row_user IS NULL THEN
    RETURN false;
  END IF;
  IF reader = row_user THEN
    RETURN true;
  END IF;
  IF to_regclass('public.businesses') IS NOT NULL AND to_regclass('public.business_memberships') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.businesses b
                              JOIN public.business_memberships m ON m.business_id = b.id
                             WHERE b.owner_id = $1 AND m.user_id = $2 AND m.status = ''active'')'
      INTO found USING row_user, reader;
  END IF;
  RETURN coalesce(found, false);
END
$$;

-- A table-change subscription: schema, table, and the filter column and value (NULL for none).
CREATE OR REPLACE FUNCTION realtime.authorize_changes(claims jsonb, p_schema text, p_table text,
                                                      p_column text, p_value text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid;
  reader uuid := realtime.uuid_or_null(claims ->> 'sub');
  shown text := coalesce(p_schema, '') || '.' || coalesce(p_table, '');
BEGIN
  IF p_schema IS DISTINCT FROM 'public' THEN
    RETURN format('only tables of schema public are published, not %s', shown);
  END IF;
  SELECT c.oid INTO rel FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
   WHERE n.nspname = p_schema AND c.relname = p_table AND c.relkind IN ('r', 'p');
  IF rel IS NULL OR NOT realtime.is_published(rel) THEN
    RETURN format('table %s is not published for realtime', shown);
  END IF;
  IF p_column IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_attribute
                                           WHERE attrelid = rel AND attname = p_column
                                             AND attnum > 0 AND NOT attisdropped) THEN
    RETURN format('column %s does not exist on %s', p_column, shown);
  END IF;
  IF claims ->> 'role' = 'service_role' THEN
    RETURN NULL;
  END IF;
  IF reader IS NULL THEN
    RETURN format('sign in to receive changes of %s', shown);
  END IF;
  IF p_column = 'business_id' THEN
    IF realtime.is_business_member(reader, realtime.uuid_or_null(p_value)) THEN
      RETURN NULL;
    END IF;
  ELSIF p_column = 'user_id' THEN
    IF realtime.may_read_user_rows(reader, realtime.uuid_or_null(p_value)) THEN
      RETURN NULL;
    END IF;
  ELSE
    RETURN format('changes of %s need a filter on business_id or user_id', shown);
  END IF;
  RETURN format('not allowed to read rows of %s where %s = %s', shown, p_column, p_value);
END
$$;

-- A broadcast topic (the channel name without "realtime:"). "business_<id>" is the team
-- topic of a business: its members alone join it and send on it. Other topics are public,
-- unless the client asks for a private channel, which no policy here grants.
CREATE OR REPLACE FUNCTION realtime.authorize_topic(claims jsonb, p_topic text, p_private boolean)
RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF claims ->> 'role' = 'service_role' THEN
    RETURN NULL;
  END IF;
  IF p_topic LIKE 'business\_%' THEN
    IF realtime.is_business_member(realtime.uuid_or_null(claims ->> 'sub'),
                                   realtime.uuid_or_null(substr(p_topic, 10))) THEN
      RETURN NULL;
    END IF;
    RETURN format('Unauthorized: only members of the business may use topic %s', p_topic);
  END IF;
  IF p_private THEN
    RETURN format('Unauthorized: no access to private topic %s', p_topic);
  END IF;
  RETURN NULL;
END
$$;
