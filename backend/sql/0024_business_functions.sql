-- The business functions the application calls over the REST interface. Each runs with its
-- owner's rights and checks the caller (auth.uid()) itself.

CREATE FUNCTION public.require_user() RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := auth.uid();
BEGIN
  IF uid IS NULL THEN
    RAISE EXCEPTION 'You must be signed in' USING ERRCODE = '42501';
  END IF;
  RETURN uid;
END
$$;

-- The businesses the caller may open, oldest membership first.
CREATE FUNCTION public.user_business_accesses(p_user_id uuid) RETURNS TABLE (access jsonb, business_id uuid, role text, membership_id bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT jsonb_build_object(
           'business_id', b.id,
           'business_name', coalesce(nullif(btrim(b.name), ''), nullif(btrim(b.business_name), ''), 'Business'),
           'role', m.role,
           'permissions', to_jsonb(m.permissions),
           'hide_sensitive_data', m.hide_sensitive_data,
           'member_name', nullif(m.member_name, ''),
           'owner_user_id', b.owner_id,
           'status', m.status),
         b.id, m.role, m.id
    FROM public.business_memberships m
    JOIN public.businesses b ON b.id = m.business_id
   WHERE m.user_id = p_user_id AND m.status = 'active'
   ORDER BY m.created_at, m.id
$$;

-- The caller's context: the wanted business when the caller belongs to it (any other id is
-- ignored), else the first business they own, else the first they belong to.
CREATE FUNCTION public.get_app_context(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  accesses jsonb;
  chosen record;
BEGIN
  SELECT coalesce(jsonb_agg(a.access ORDER BY ord), '[]'::jsonb) INTO accesses
    FROM public.user_business_accesses(uid) WITH ORDINALITY AS a(access, business_id, role, membership_id, ord);

  SELECT a.* INTO chosen
    FROM public.user_business_accesses(uid) WITH ORDINALITY AS a(access, business_id, role, membership_id, ord)
   ORDER BY (a.business_id = p_business_id) IS TRUE DESC, (a.role = 'owner') DESC, ord
   LIMIT 1;

  IF chosen.business_id IS NULL THEN
    RETURN jsonb_build_object('role', 'owner', 'effective_user_id', uid, 'active_business_id', '',
                              'active_business_name', '', 'membership_id', NULL, 'permissions', '[]'::jsonb,
                              'hide_sensitive_data', false, 'member_name', NULL,
                              'available_businesses', '[]'::jsonb);
  END IF;
  RETURN jsonb_build_object(
    'role', chosen.role,
    'effective_user_id', chosen.access -> 'owner_user_id',
    'active_business_id', chosen.business_id,
    'active_business_name', chosen.access -> 'business_name',
    'membership_id', chosen.membership_id,
    'permissions', chosen.access -> 'permissions',
    'hide_sensitive_data', chosen.access -> 'hide_sensitive_data',
    'member_name', chosen.access -> 'member_name',
    'available_businesses', accesses);
END
$$;

CREATE FUNCTION public.get_app_context() RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.get_app_context(NULL::uuid)
$$;

-- Claims an invitation. A refusal is an answer, not an error: {"success": false, "reason"}.
CREATE FUNCTION public.claim_business_invite_code(p_code text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  code text := upper(btrim(coalesce(p_code, '')));
  invite public.business_memberships;
  business public.businesses;
  claimant_email text;
  claimant_phone text;
  refused CONSTANT jsonb := jsonb_build_object('success', false, 'business_id', NULL);
BEGIN
  IF code = '' THEN
    RETURN refused || jsonb_build_object('reason', 'invalid_code');
  END IF;
  -- Locked, so that two people claiming one code at once cannot both succeed.
  SELECT * INTO invite FROM public.business_memberships WHERE invite_code = code FOR UPDATE;
  IF invite.id IS NULL OR invite.role <> 'member' OR invite.status = 'revoked'
     OR (invite.status = 'active' AND invite.user_id <> uid)
     OR (invite.status = 'invited' AND invite.invite_expires_at IS NOT NULL AND invite.invite_expires_at < now()) THEN
    RETURN refused || jsonb_build_object('reason', 'invalid_code');
  END IF;
  SELECT * INTO business FROM public.businesses WHERE id = invite.business_id;
  IF business.owner_id = uid THEN
    RETURN refused || jsonb_build_object('reason', 'cannot_join_own_business');
  END IF;
  IF invite.invited_by = uid THEN
    RETURN refused || jsonb_build_object('reason', 'cannot_join_own_team');
  END IF;
  IF invite.status = 'active' THEN
    RETURN refused || jsonb_build_object('reason', 'already_joined');
  END IF;
  IF EXISTS (SELECT 1 FROM public.business_memberships
              WHERE business_id = invite.business_id AND user_id = uid AND status = 'active') THEN
    RETURN refused || jsonb_build_object('reason', 'already_member');
  END IF;

  SELECT u.email, u.phone INTO claimant_email, claimant_phone FROM auth.users u WHERE u.id = uid;
  claimant_email := lower(btrim(coalesce(claimant_email, auth.email(), '')));
  claimant_phone := coalesce(claimant_phone, auth.jwt() ->> 'phone', '');
  IF coalesce(invite.invite_phone, '') <> ''
     AND regexp_replace(invite.invite_phone, '[^0-9]', '', 'g') <> regexp_replace(claimant_phone, '[^0-9]', '', 'g') THEN
    RETURN refused || jsonb_build_object('reason', 'phone_mismatch');
  END IF;
  IF btrim(invite.invite_email) <> '' AND lower(btrim(invite.invite_email)) <> claimant_email THEN
    RETURN refused || jsonb_build_object('reason', 'email_mismatch');
  END IF;

  UPDATE public.business_memberships
     SET user_id = uid, status = 'active', joined_at = now()
   WHERE id = invite.id;
  RETURN jsonb_build_object('success', true, 'business_id', invite.business_id, 'reason', NULL);
END
$$;

-- Leaves one business. The owner cannot leave their own business (they delete it instead).
CREATE FUNCTION public.leave_active_business(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  membership public.business_memberships;
BEGIN
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  SELECT * INTO membership FROM public.business_memberships
   WHERE business_id = p_business_id AND user_id = uid AND status = 'active' FOR UPDATE;
  IF membership.id IS NULL THEN
    RAISE EXCEPTION 'You are not a member of this business' USING ERRCODE = 'P0002';
  END IF;
  IF membership.role = 'owner' THEN
    RAISE EXCEPTION 'The owner cannot leave their own business' USING ERRCODE = '42501';
  END IF;
  UPDATE public.business_memberships
     SET status = 'revoked', revoked_at = now(), invite_code = NULL
   WHERE id = membership.id;
  RETURN jsonb_build_object('success', true, 'business_id', p_business_id);
END
$$;

-- Leaving without naming a business: only unambiguous when the caller is a member of exactly
-- one business; with several the wrong one could go, so the caller must name it.
CREATE FUNCTION public.leave_team() RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  memberships uuid[];
BEGIN
  SELECT array_agg(business_id) INTO memberships FROM public.business_memberships
   WHERE user_id = uid AND status = 'active' AND role = 'member';
  IF memberships IS NULL THEN
    RAISE EXCEPTION 'You are not a member of any business' USING ERRCODE = 'P0002';
  END IF;
  IF cardinality(memberships) > 1 THEN
    RAISE EXCEPTION 'You are a member of several businesses: choose the business to leave'
      USING ERRCODE = '22023';
  END IF;
  RETURN public.leave_active_business(memberships[1]);
END
$$;

-- Deletes a business and, through the foreign keys, everything of it. Owner only.
CREATE FUNCTION public.delete_business(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  business public.businesses;
BEGIN
  SELECT * INTO business FROM public.businesses WHERE id = p_business_id FOR UPDATE;
  IF business.id IS NULL OR (business.owner_id <> uid AND NOT public.is_business_member(p_business_id)) THEN
    RAISE EXCEPTION 'Business not found' USING ERRCODE = 'P0002';
  END IF;
  IF business.owner_id <> uid THEN
    RAISE EXCEPTION 'Only the business owner can delete a business' USING ERRCODE = '42501';
  END IF;
  DELETE FROM public.businesses WHERE id = p_business_id;
  RETURN jsonb_build_object('success', true, 'business_id', p_business_id);
END
$$;

-- Adds the missing balance rows (one per account type) of every business the caller belongs
-- to; running it again changes nothing.
CREATE FUNCTION public.init_user_account_balances() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  INSERT INTO public.account_balances (business_id, account_type)
  SELECT m.business_id, t
    FROM public.business_memberships m
   CROSS JOIN unnest(public.account_types()) AS t
   WHERE m.user_id = uid AND m.status = 'active'
  ON CONFLICT (business_id, account_type) DO NOTHING;
END
$$;

REVOKE ALL ON FUNCTION public.require_user(), public.user_business_accesses(uuid),
  public.get_app_context(uuid), public.get_app_context(),
  public.claim_business_invite_code(text), public.leave_active_business(uuid), public.leave_team(),
  public.delete_business(uuid), public.init_user_account_balances() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.user_business_accesses(uuid) FROM authenticated;
GRANT EXECUTE ON FUNCTION public.require_user(),
  public.get_app_context(uuid), public.get_app_context(),
  public.claim_business_invite_code(text), public.leave_active_business(uuid), public.leave_team(),
  public.delete_business(uuid), public.init_user_account_balances() TO authenticated;
