-- Operations of the system's own REST service (/api/v1/app/...). The service calls them as
-- the signed-in user (role authenticated, the token's claims), they run with their owner's
-- rights and check the caller themselves. Schema app_api is not served by /rest/v1.
-- Refusals carry the SQLSTATE the service turns into a status: 42501 -> 403, P0002 -> 404,
-- 23505 -> 409, 22023 -> 400.

CREATE SCHEMA app_api;
REVOKE ALL ON SCHEMA app_api FROM PUBLIC;
GRANT USAGE ON SCHEMA app_api TO authenticated;

-- A member row as the service answers it.
CREATE FUNCTION app_api.member_json(m public.business_memberships) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT jsonb_build_object('id', m.id, 'business_id', m.business_id, 'user_id', m.user_id, 'role', m.role,
                            'member_name', m.member_name, 'invite_email', m.invite_email, 'status', m.status,
                            'invite_code', m.invite_code, 'hide_sensitive_data', m.hide_sensitive_data,
                            'permissions', to_jsonb(m.permissions), 'created_at', m.created_at,
                            'joined_at', m.joined_at)
$$;

-- The owner of the business, or a refusal with the operation's own message. Whoever is not the
-- owner (member or stranger) gets the same answer, so a business id reveals nothing.
CREATE FUNCTION app_api.require_owner(p_business_id uuid, p_message text) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = p_business_id AND owner_id = uid) THEN
    RAISE EXCEPTION '%', p_message USING ERRCODE = '42501';
  END IF;
  RETURN uid;
END
$$;

-- A list of permission keys from a request body: texts only, each at most 64 characters.
-- Keys the application does not know are kept (an older client may send them back) and grant
-- nothing.
CREATE FUNCTION app_api.permission_list(p_value jsonb) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  result text[] := '{}';
  element jsonb;
BEGIN
  IF p_value IS NULL OR jsonb_typeof(p_value) = 'null' THEN
    RETURN result;
  END IF;
  IF jsonb_typeof(p_value) <> 'array' THEN
    RAISE EXCEPTION '"permissions" must be a list of permission keys' USING ERRCODE = '22023';
  END IF;
  FOR element IN SELECT * FROM jsonb_array_elements(p_value) LOOP
    IF jsonb_typeof(element) <> 'string' OR btrim(element #>> '{}') = '' OR char_length(element #>> '{}') > 64 THEN
      RAISE EXCEPTION '"permissions" must be a list of permission keys' USING ERRCODE = '22023';
    END IF;
    IF NOT (element #>> '{}') = ANY (result) THEN
      result := result || (element #>> '{}');
    END IF;
  END LOOP;
  RETURN result;
END
$$;

CREATE FUNCTION app_api.flag(p_value jsonb, p_default boolean) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_value IS NULL OR jsonb_typeof(p_value) = 'null' THEN
    RETURN p_default;
  END IF;
  IF jsonb_typeof(p_value) <> 'boolean' THEN
    RAISE EXCEPTION '"hide_sensitive_data" must be true or false' USING ERRCODE = '22023';
  END IF;
  RETURN p_value::boolean;
END
$$;

-- POST /app/businesses {"name"}: the business, its owner membership, profile and balances.
CREATE FUNCTION app_api.create_business(p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  v_name text;
  created public.businesses;
BEGIN
  IF jsonb_typeof(p_body -> 'name') IS DISTINCT FROM 'string' OR btrim(p_body ->> 'name') = '' THEN
    RAISE EXCEPTION 'Business name is required' USING ERRCODE = '22023';
  END IF;
  v_name := btrim(p_body ->> 'name');
  IF char_length(v_name) > 200 THEN
    RAISE EXCEPTION 'Business name is too long (at most 200 characters)' USING ERRCODE = '22023';
  END IF;
  INSERT INTO public.businesses (owner_id, name, business_name) VALUES (uid, v_name, v_name) RETURNING * INTO created;
  RETURN jsonb_build_object('business_id', created.id, 'name', created.name, 'owner_id', created.owner_id,
                            'created_at', created.created_at);
END
$$;

-- POST /app/businesses/<id>/members {"name", "email", "permissions", "hide_sensitive_data"}:
-- an invited member with a one-time invite code.
CREATE FUNCTION app_api.add_member(p_business_id uuid, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := app_api.require_owner(p_business_id, 'Only the business owner can add members');
  v_name text := btrim(coalesce(p_body ->> 'name', ''));
  v_email text := lower(btrim(coalesce(p_body ->> 'email', '')));
  created public.business_memberships;
  code text;
BEGIN
  IF jsonb_typeof(p_body -> 'name') IS DISTINCT FROM 'string' OR v_name = '' THEN
    RAISE EXCEPTION 'Member name is required' USING ERRCODE = '22023';
  END IF;
  IF char_length(v_name) > 200 THEN
    RAISE EXCEPTION 'Member name is too long (at most 200 characters)' USING ERRCODE = '22023';
  END IF;
  IF jsonb_typeof(p_body -> 'email') IS DISTINCT FROM 'string'
     OR v_email !~* '^[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}$' OR char_length(v_email) > 320 THEN
    RAISE EXCEPTION 'A valid email address is required' USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM public.businesses b JOIN auth.users u ON u.id = b.owner_id
              WHERE b.id = p_business_id AND u.email = v_email) THEN
    RAISE EXCEPTION 'You cannot invite yourself to your own business' USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM public.business_memberships
              WHERE business_id = p_business_id AND role = 'member' AND lower(invite_email) = v_email) THEN
    RAISE EXCEPTION 'This email address has already been invited to this business' USING ERRCODE = '23505';
  END IF;
  -- "ZEN-" and six characters without look-alikes (no 0/O, 1/I/L).
  LOOP
    SELECT 'ZEN-' || string_agg(substr('ABCDEFGHJKMNPQRSTUVWXYZ23456789', 1 + (get_byte(r, i) % 31), 1), '')
      INTO code
      FROM extensions.gen_random_bytes(6) AS r, generate_series(0, 5) AS i;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM public.business_memberships WHERE invite_code = code);
  END LOOP;
  INSERT INTO public.business_memberships (business_id, role, status, permissions, hide_sensitive_data,
                                           member_name, invite_email, invite_code, invited_by)
  VALUES (p_business_id, 'member', 'invited', app_api.permission_list(p_body -> 'permissions'),
          app_api.flag(p_body -> 'hide_sensitive_data', true), v_name, v_email, code, uid)
  RETURNING * INTO created;
  RETURN app_api.member_json(created);
END
$$;

CREATE FUNCTION app_api.find_member(p_business_id uuid, p_member_id bigint) RETURNS public.business_memberships
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  found public.business_memberships;
BEGIN
  SELECT * INTO found FROM public.business_memberships
   WHERE id = p_member_id AND business_id = p_business_id AND role = 'member' FOR UPDATE;
  IF found.id IS NULL THEN
    RAISE EXCEPTION 'Member not found' USING ERRCODE = 'P0002';
  END IF;
  RETURN found;
END
$$;

-- PUT /app/businesses/<id>/members/<member id> {"permissions", "hide_sensitive_data"}; a key
-- left out keeps its value.
CREATE FUNCTION app_api.update_member(p_business_id uuid, p_member_id bigint, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := app_api.require_owner(p_business_id, 'Only the business owner can update members');
  member public.business_memberships := app_api.find_member(p_business_id, p_member_id);
BEGIN
  UPDATE public.business_memberships
     SET permissions = CASE WHEN p_body ? 'permissions' THEN app_api.permission_list(p_body -> 'permissions')
                            ELSE permissions END,
         hide_sensitive_data = app_api.flag(p_body -> 'hide_sensitive_data', hide_sensitive_data)
   WHERE id = member.id
  RETURNING * INTO member;
  RETURN app_api.member_json(member);
END
$$;

-- DELETE /app/businesses/<id>/members/<member id>: the member loses access, the record stays
-- as "revoked" (and its invite code dies); with permanent=true the record goes.
CREATE FUNCTION app_api.remove_member(p_business_id uuid, p_member_id bigint, p_permanent boolean) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := app_api.require_owner(p_business_id,
    CASE WHEN p_permanent THEN 'Only the business owner can delete members'
         ELSE 'Only the business owner can remove members' END);
  member public.business_memberships := app_api.find_member(p_business_id, p_member_id);
BEGIN
  IF p_permanent THEN
    DELETE FROM public.business_memberships WHERE id = member.id;
    RETURN jsonb_build_object('success', true, 'deleted', true, 'id', member.id);
  END IF;
  UPDATE public.business_memberships
     SET status = 'revoked', revoked_at = now(), invite_code = NULL
   WHERE id = member.id
  RETURNING * INTO member;
  RETURN jsonb_build_object('success', true, 'deleted', false, 'member', app_api.member_json(member));
END
$$;

-- POST /app/account/delete: every business the caller owns (with all of it), their
-- memberships elsewhere, their sessions and codes, and the account itself.
CREATE FUNCTION app_api.delete_account() RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  owned int;
BEGIN
  DELETE FROM public.businesses WHERE owner_id = uid;
  GET DIAGNOSTICS owned = ROW_COUNT;
  DELETE FROM public.business_memberships WHERE user_id = uid;
  DELETE FROM auth.users WHERE id = uid;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Account not found' USING ERRCODE = 'P0002';
  END IF;
  RETURN jsonb_build_object('success', true, 'deleted_businesses', owned);
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA app_api FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION app_api.create_business(jsonb), app_api.add_member(uuid, jsonb),
  app_api.update_member(uuid, bigint, jsonb), app_api.remove_member(uuid, bigint, boolean),
  app_api.delete_account() TO authenticated;
