-- Businesses, their profiles, members, tax rates and numbering.

-- Row rules that hold whatever a client sends.


-- Realtime change notifications for the tables that screens follow, when the realtime
-- service's publishing is installed.

-- The business functions the application calls over the REST interface. Each runs with its
-- owner's rights and checks the caller (auth.uid()) itself.

-- A token outlives the account it was issued for (the account may have been deleted since):
-- such a caller is told so, instead of meeting a foreign-key error on their first write.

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

-- One tax template per category and rate in a business. Businesses may already hold
-- duplicates, which stay (items point at them); a new one, or a change that would make one,
-- is refused. The per-business lock makes two concurrent adds of the same rate see each other.

-- Row rules that hold whatever a client sends.
CREATE OR REPLACE FUNCTION public.touch_updated_at() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.updated_at := now();
  RETURN NEW;
END
$$;

-- A business keeps its owner: owner_id never changes, and the two names the storefront writes
-- for it must name the same user.
CREATE OR REPLACE FUNCTION public.businesses_keep_owner() RETURNS trigger
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    NEW.owner_id := coalesce(NEW.owner_id, auth.uid());
    IF NEW.owner_id IS NULL THEN
      RAISE EXCEPTION 'A business needs an owner' USING ERRCODE = '23502';
    END IF;
    IF btrim(NEW.business_name) = '' THEN
      NEW.business_name := btrim(NEW.name);
    END IF;
  ELSIF NEW.owner_id IS DISTINCT FROM OLD.owner_id THEN
    RAISE EXCEPTION 'The owner of a business cannot be changed' USING ERRCODE = '42501';
  END IF;
  IF (NEW.created_by_user_id IS NOT NULL AND NEW.created_by_user_id <> NEW.owner_id)
     OR (NEW.owner_user_id IS NOT NULL AND NEW.owner_user_id <> NEW.owner_id) THEN
    RAISE EXCEPTION 'The owner of a business cannot be changed' USING ERRCODE = '42501';
  END IF;
  NEW.created_by_user_id := NEW.owner_id;
  NEW.owner_user_id := NEW.owner_id;
  IF TG_OP = 'UPDATE' THEN
    NEW.updated_at := now();
  END IF;
  RETURN NEW;
END
$$;

-- Every new business starts complete: the owner's membership, its profile row and its twelve
-- balance rows. Runs with its owner's rights, since members never write these rows themselves.
CREATE OR REPLACE FUNCTION public.businesses_set_up() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  INSERT INTO public.business_memberships (business_id, user_id, role, status, permissions,
                                           hide_sensitive_data, joined_at)
  VALUES (NEW.id, NEW.owner_id, 'owner', 'active', '{}', false, now());
  INSERT INTO public.business_profiles (business_id, user_id, business_name)
  VALUES (NEW.id, NEW.owner_id, btrim(NEW.name));
  INSERT INTO public.account_balances (business_id, user_id, account_type)
  SELECT NEW.id, NEW.owner_id, t FROM unnest(public.account_types()) AS t;
  RETURN NULL;
END
$$;

-- Rows of a business table always carry the business's owner as "user_id" (the effective
-- user that user-scoped filters follow), never move to another business, and cannot be
-- written without a business. Later business tables attach it too:
--   CREATE TRIGGER <table>_05_business_row BEFORE INSERT OR UPDATE ON public.<table>
--     FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE OR REPLACE FUNCTION public.stamp_business_row() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  owner uuid;
BEGIN
  IF NEW.business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '23502';
  END IF;
  IF TG_OP = 'UPDATE' AND NEW.business_id IS DISTINCT FROM OLD.business_id THEN
    RAISE EXCEPTION 'A row cannot be moved to another business' USING ERRCODE = '42501';
  END IF;
  SELECT b.owner_id INTO owner FROM public.businesses b WHERE b.id = NEW.business_id;
  IF owner IS NULL THEN
    RAISE EXCEPTION 'Business not found' USING ERRCODE = '23503';
  END IF;
  NEW.user_id := owner;
  RETURN NEW;
END
$$;

-- The row `p_id` of a business table, the table whose row type `p_row_type` is (a typed NULL:
-- NULL::public.invoices), locked for a change; refused with `p_missing` when the business holds
-- no such row.
CREATE OR REPLACE FUNCTION public.business_row_locked(p_row_type anyelement, p_business_id uuid, p_id bigint,
                                                      p_missing text) RETURNS anyelement
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
  locked ALIAS FOR $0;
BEGIN
  EXECUTE format('SELECT * FROM %s WHERE id = $1 AND business_id = $2 FOR UPDATE', pg_typeof(p_row_type))
    INTO locked USING p_id, p_business_id;
  IF locked.id IS NULL THEN
    RAISE EXCEPTION '%', p_missing USING ERRCODE = 'P0001';
  END IF;
  RETURN locked;
END
$$;

-- A tax template that items still point to stays. The items table comes later, so it is
-- looked up when a delete runs; while the whole business is being deleted the check steps
-- aside (its items go in the same statement).
CREATE OR REPLACE FUNCTION public.tax_rates_keep_used() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  used boolean := false;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
    RETURN OLD;
  END IF;
  IF to_regclass('public.items') IS NOT NULL
     AND EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'public.items'::regclass
                   AND attname = 'tax_rate_id' AND NOT attisdropped) THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.items WHERE business_id = $1 AND tax_rate_id = $2)'
      INTO used USING OLD.business_id, OLD.id;
  END IF;
  IF used THEN
    RAISE EXCEPTION 'This tax rate cannot be deleted because active items still use it.'
      USING ERRCODE = '23503';
  END IF;
  RETURN OLD;
END
$$;

CREATE OR REPLACE FUNCTION public.numbering_series_lead(p_series text, p_prefix text, p_financial_year text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_series IN ('gst_invoice', 'non_gst_invoice')
              THEN coalesce(p_prefix, '') || '/' || coalesce(p_financial_year, '') || '/'
              ELSE coalesce(p_prefix, '') || '-' END
$$;

-- The highest number issued in a business's series with the given lead text; 0 when none.
CREATE OR REPLACE FUNCTION public.highest_issued_number(p_business_id uuid, p_series text, p_lead text) RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  source record;
  rel regclass;
  found numeric;
  highest numeric := 0;
BEGIN
  FOR source IN SELECT * FROM public.numbering_sources WHERE series = p_series LOOP
    rel := to_regclass(format('public.%I', source.table_name));
    CONTINUE WHEN rel IS NULL;
    CONTINUE WHEN (SELECT count(*) FROM pg_attribute
                    WHERE attrelid = rel AND NOT attisdropped AND attnum > 0
                      AND attname IN ('business_id', source.number_column, source.filter_column))
                  < CASE WHEN source.filter_column IS NULL THEN 2 ELSE 3 END;
    EXECUTE format(
      'SELECT max(substr(%1$I, $2 + 1)::numeric) FROM %2$s
        WHERE business_id = $1 AND left(%1$I, $2) = $3 AND substr(%1$I, $2 + 1) ~ ''^[0-9]{1,18}$''%3$s',
      source.number_column, rel,
      CASE WHEN source.filter_column IS NULL THEN ''
           ELSE format(' AND %I::text = $4', source.filter_column) END)
      INTO found USING p_business_id, length(p_lead), p_lead, source.filter_value;
    highest := greatest(highest, coalesce(found, 0));
  END LOOP;
  RETURN highest;
END
$$;

-- The profile guard as before, stepping aside only for the counter raise above (the setting is
-- set nowhere else, and clients cannot set it: they reach only functions of schema public).
CREATE OR REPLACE FUNCTION public.business_profiles_keep_numbering() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND current_setting('zentu.numbering', true) = 'issuing' THEN
    RETURN NEW;
  END IF;
  NEW.invoice_current_number := greatest(NEW.invoice_current_number,
    public.highest_issued_number(NEW.business_id, 'invoice',
      public.numbering_series_lead('invoice', NEW.invoice_prefix, NULL)));
  NEW.gst_invoice_current_number := greatest(NEW.gst_invoice_current_number,
    public.highest_issued_number(NEW.business_id, 'gst_invoice',
      public.numbering_series_lead('gst_invoice', NEW.gst_invoice_prefix, NEW.gst_invoice_financial_year)));
  NEW.non_gst_invoice_current_number := greatest(NEW.non_gst_invoice_current_number,
    public.highest_issued_number(NEW.business_id, 'non_gst_invoice',
      public.numbering_series_lead('non_gst_invoice', NEW.non_gst_invoice_prefix, NEW.non_gst_invoice_financial_year)));
  NEW.purchase_bill_current_number := greatest(NEW.purchase_bill_current_number,
    public.highest_issued_number(NEW.business_id, 'purchase_bill',
      public.numbering_series_lead('purchase_bill', NEW.purchase_bill_prefix, NULL)));
  NEW.quotation_current_number := greatest(NEW.quotation_current_number,
    public.highest_issued_number(NEW.business_id, 'quotation',
      public.numbering_series_lead('quotation', NEW.quotation_prefix, NULL)));
  RETURN NEW;
END
$$;

-- A token outlives the account it was issued for (the account may have been deleted since):
-- such a caller is told so, instead of meeting a foreign-key error on their first write.
CREATE OR REPLACE FUNCTION public.require_user() RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := auth.uid();
BEGIN
  IF uid IS NULL THEN
    RAISE EXCEPTION 'You must be signed in' USING ERRCODE = '42501';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM auth.users WHERE id = uid) THEN
    RAISE EXCEPTION 'This account no longer exists' USING ERRCODE = '28000';
  END IF;
  RETURN uid;
END
$$;

-- The businesses the caller may open, oldest membership first.
CREATE OR REPLACE FUNCTION public.user_business_accesses(p_user_id uuid) RETURNS TABLE (access jsonb, business_id uuid, role text, membership_id bigint)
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
CREATE OR REPLACE FUNCTION public.get_app_context(p_business_id uuid) RETURNS jsonb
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

CREATE OR REPLACE FUNCTION public.get_app_context() RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.get_app_context(NULL::uuid)
$$;

-- Claims an invitation. A refusal is an answer, not an error: {"success": false, "reason"}.
CREATE OR REPLACE FUNCTION public.claim_business_invite_code(p_code text) RETURNS jsonb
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
CREATE OR REPLACE FUNCTION public.leave_active_business(p_business_id uuid) RETURNS jsonb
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
CREATE OR REPLACE FUNCTION public.leave_team() RETURNS jsonb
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
CREATE OR REPLACE FUNCTION public.delete_business(p_business_id uuid) RETURNS jsonb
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
CREATE OR REPLACE FUNCTION public.init_user_account_balances() RETURNS void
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

-- A member row as the service answers it.
CREATE OR REPLACE FUNCTION app_api.member_json(m public.business_memberships) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT jsonb_build_object('id', m.id, 'business_id', m.business_id, 'user_id', m.user_id, 'role', m.role,
                            'member_name', m.member_name, 'invite_email', m.invite_email, 'status', m.status,
                            'invite_code', m.invite_code, 'hide_sensitive_data', m.hide_sensitive_data,
                            'permissions', to_jsonb(m.permissions), 'created_at', m.created_at,
                            'joined_at', m.joined_at)
$$;

-- The owner of the business, or a refusal with the operation's own message. Whoever is not the
-- owner (member or stranger) gets the same answer, so a business id reveals nothing.
CREATE OR REPLACE FUNCTION app_api.require_owner(p_business_id uuid, p_message text) RETURNS uuid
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
CREATE OR REPLACE FUNCTION app_api.permission_list(p_value jsonb) RETURNS text[]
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

CREATE OR REPLACE FUNCTION app_api.flag(p_value jsonb, p_default boolean) RETURNS boolean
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
--
-- An optional "request_id" names the attempt: sent again (its answer lost on the way back), it
-- answers the business that attempt created, which is the caller's own. Two sends at the same
-- moment are ordered by a lock on the attempt.
CREATE OR REPLACE FUNCTION app_api.create_business(p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
  attempt_id uuid;
  v_name text;
  created public.businesses;
BEGIN
  attempt_id := public.document_request_id(p_body);
  IF attempt_id IS NOT NULL THEN
    PERFORM pg_advisory_xact_lock(hashtextextended('business request ' || attempt_id::text, 0));
    SELECT * INTO created FROM public.businesses b WHERE b.owner_id = uid AND b.request_id = attempt_id;
    IF FOUND THEN
      RETURN jsonb_build_object('business_id', created.id, 'name', created.name, 'owner_id', created.owner_id,
                                'created_at', created.created_at);
    END IF;
  END IF;
  IF jsonb_typeof(p_body -> 'name') IS DISTINCT FROM 'string' OR btrim(p_body ->> 'name') = '' THEN
    RAISE EXCEPTION 'Business name is required' USING ERRCODE = '22023';
  END IF;
  v_name := btrim(p_body ->> 'name');
  IF char_length(v_name) > 200 THEN
    RAISE EXCEPTION 'Business name is too long (at most 200 characters)' USING ERRCODE = '22023';
  END IF;
  INSERT INTO public.businesses (owner_id, name, business_name, request_id) VALUES (uid, v_name, v_name, attempt_id)
  RETURNING * INTO created;
  RETURN jsonb_build_object('business_id', created.id, 'name', created.name, 'owner_id', created.owner_id,
                            'created_at', created.created_at);
END
$$;

-- POST /app/businesses/<id>/members {"name", "email", "permissions", "hide_sensitive_data"}:
-- an invited member with a one-time invite code. An optional "request_id" names the attempt:
-- sent again, it answers the invitation that attempt made.
CREATE OR REPLACE FUNCTION app_api.add_member(p_business_id uuid, p_body jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := app_api.require_owner(p_business_id, 'Only the business owner can add members');
  v_name text := btrim(coalesce(p_body ->> 'name', ''));
  v_email text := lower(btrim(coalesce(p_body ->> 'email', '')));
  attempt_id uuid := public.document_request_id(p_body);
  earlier jsonb := public.attempt_answer(p_business_id, attempt_id, 'add_member');
  created public.business_memberships;
  code text;
BEGIN
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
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
  RETURN public.attempt_answered(p_business_id, attempt_id, 'add_member', app_api.member_json(created));
END
$$;

CREATE OR REPLACE FUNCTION app_api.find_member(p_business_id uuid, p_member_id bigint) RETURNS public.business_memberships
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
CREATE OR REPLACE FUNCTION app_api.update_member(p_business_id uuid, p_member_id bigint, p_body jsonb) RETURNS jsonb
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
CREATE OR REPLACE FUNCTION app_api.remove_member(p_business_id uuid, p_member_id bigint, p_permanent boolean) RETURNS jsonb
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
CREATE OR REPLACE FUNCTION app_api.delete_account() RETURNS jsonb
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

CREATE OR REPLACE FUNCTION zentu_rest.refuse(p_code text, p_status integer, p_message text, p_details text)
RETURNS boolean
LANGUAGE plpgsql AS $$
BEGIN
  RAISE SQLSTATE 'PGRST' USING
    MESSAGE = json_build_object('code', p_code, 'message', p_message, 'details', p_details, 'hint', NULL)::text,
    DETAIL = json_build_object('status', p_status)::text;
END
$$;

-- The codes of a business's open invitations, for its owner alone: [{"id", "invite_code"}].
-- Anyone else (member or stranger) is refused with the same answer, so an id reveals nothing.
CREATE OR REPLACE FUNCTION public.business_invite_codes(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = p_business_id AND owner_id = uid) THEN
    RAISE EXCEPTION 'Only the business owner can see invite codes' USING ERRCODE = '42501';
  END IF;
  RETURN coalesce((SELECT jsonb_agg(jsonb_build_object('id', m.id, 'invite_code', m.invite_code) ORDER BY m.id)
                     FROM public.business_memberships m
                    WHERE m.business_id = p_business_id AND m.role = 'member' AND m.status = 'invited'
                      AND m.invite_code IS NOT NULL),
                  '[]'::jsonb);
END
$$;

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
    -- Too large for a notification: kept for the servers, which read it as soon as they hear its
    -- id. Those older than ten minutes go as each new one is kept (they are few: nothing else
    -- keeps rows here).
    DELETE FROM realtime.changes WHERE created_at < now() - interval '10 minutes';
    INSERT INTO realtime.changes(payload) VALUES (message) RETURNING id INTO stored;
    body := jsonb_build_object('change_id', stored)::text;
  END IF;
  PERFORM pg_notify('zentu_realtime', body);
END
$$;

-- One "team_change" per change of a member's record, as the team's workspaces know them:
--   "member_joined"       an invitation was claimed;
--   "member_left"         an active member gave up the membership themselves (leaving, or
--                         deleting their account);
--   "member_removed"      a member or an invitation was revoked by someone else;
--   "member_deleted"      a member's record was deleted by someone else;
--   "permissions_changed" a member's permissions or sensitive-data flag changed.
-- A new invitation concerns nobody yet. Rows that go with their business (its deletion)
-- announce nothing: the topic goes with it.
CREATE OR REPLACE FUNCTION public.announce_team_change() RETURNS trigger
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

-- One tax template per category and rate in a business. Businesses may already hold
-- duplicates, which stay (items point at them); a new one, or a change that would make one,
-- is refused. The per-business lock makes two concurrent adds of the same rate see each other.
-- An add whose attempt ("request_id") was already stored stores nothing: its client reads the
-- template by the attempt.
CREATE OR REPLACE FUNCTION public.tax_rates_once() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended('tax_rates:' || NEW.business_id::text, 0));
  IF TG_OP = 'INSERT' AND NEW.request_id IS NOT NULL
     AND EXISTS (SELECT 1 FROM public.tax_rates WHERE request_id = NEW.request_id) THEN
    RETURN NULL;
  END IF;
  IF EXISTS (SELECT 1 FROM public.tax_rates
              WHERE business_id = NEW.business_id AND tax_category = NEW.tax_category
                AND total_rate = NEW.total_rate AND id IS DISTINCT FROM NEW.id) THEN
    RAISE EXCEPTION '%', format('A %s %s%% template already exists.', upper(NEW.tax_category),
                                rtrim(to_char(NEW.total_rate, 'FM999990.99'), '.'))
      USING ERRCODE = '23505';
  END IF;
  RETURN NEW;
END
$$;

-- A business has one name: the profile's. Renaming it in the profile renames the business row
-- that the sidebar, the switcher and every member's list read, in the same transaction.
CREATE OR REPLACE FUNCTION public.business_profiles_name_follows() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  -- The business row holds at most 200 characters; a longer profile name leaves it alone.
  IF btrim(NEW.business_name) <> '' AND char_length(btrim(NEW.business_name)) <= 200 THEN
    UPDATE public.businesses
       SET name = btrim(NEW.business_name), business_name = btrim(NEW.business_name)
     WHERE id = NEW.business_id
       AND (name IS DISTINCT FROM btrim(NEW.business_name)
            OR business_name IS DISTINCT FROM btrim(NEW.business_name));
  END IF;
  RETURN NULL;
END
$$;

REVOKE ALL ON FUNCTION public.businesses_keep_owner() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.businesses_set_up() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.stamp_business_row() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.business_row_locked(anyelement, uuid, bigint, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.tax_rates_keep_used() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.touch_updated_at() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.business_profiles_keep_numbering() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.highest_issued_number(uuid, text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.claim_business_invite_code(text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_business(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_app_context() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.get_app_context(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.init_user_account_balances() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.leave_active_business(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.leave_team() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.require_user() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.user_business_accesses(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.user_business_accesses(uuid) FROM authenticated;
GRANT EXECUTE ON FUNCTION public.claim_business_invite_code(text) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_business(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_app_context() TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_app_context(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.init_user_account_balances() TO authenticated;
GRANT EXECUTE ON FUNCTION public.leave_active_business(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.leave_team() TO authenticated;
GRANT EXECUTE ON FUNCTION public.require_user() TO authenticated;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA app_api FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION app_api.add_member(uuid, jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION app_api.create_business(jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION app_api.delete_account() TO authenticated;
GRANT EXECUTE ON FUNCTION app_api.remove_member(uuid, bigint, boolean) TO authenticated;
GRANT EXECUTE ON FUNCTION app_api.update_member(uuid, bigint, jsonb) TO authenticated;
REVOKE ALL ON FUNCTION public.require_user() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.require_user() TO authenticated;
REVOKE ALL ON FUNCTION zentu_rest.refuse(text, integer, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION zentu_rest.refuse(text, integer, text, text) TO anon, authenticated, service_role;
REVOKE ALL ON FUNCTION public.business_invite_codes(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.business_invite_codes(uuid) TO authenticated;
REVOKE ALL ON FUNCTION realtime.send(jsonb, text, text, boolean) FROM PUBLIC, anon, authenticated, service_role;
REVOKE ALL ON FUNCTION public.announce_team_change() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.business_profiles_keep_numbering() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.tax_rates_once() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.business_profiles_name_follows() FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER businesses_10_keep_owner BEFORE INSERT OR UPDATE ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION public.businesses_keep_owner();

CREATE OR REPLACE TRIGGER businesses_20_set_up AFTER INSERT ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION public.businesses_set_up();

CREATE OR REPLACE TRIGGER business_profiles_05_business_row BEFORE INSERT OR UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER tax_rates_05_business_row BEFORE INSERT OR UPDATE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER account_balances_05_business_row BEFORE INSERT OR UPDATE ON public.account_balances
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER business_memberships_90_touch BEFORE UPDATE ON public.business_memberships
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER business_profiles_90_touch BEFORE UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER tax_rates_90_touch BEFORE UPDATE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER account_balances_90_touch BEFORE UPDATE ON public.account_balances
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER tax_rates_10_keep_used BEFORE DELETE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.tax_rates_keep_used();

CREATE OR REPLACE TRIGGER business_profiles_20_keep_numbering BEFORE INSERT OR UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.business_profiles_keep_numbering();

CREATE OR REPLACE TRIGGER business_memberships_95_announce AFTER INSERT OR UPDATE OR DELETE ON public.business_memberships
  FOR EACH ROW EXECUTE FUNCTION public.announce_team_change();

CREATE OR REPLACE TRIGGER tax_rates_06_once BEFORE INSERT OR UPDATE OF business_id, tax_category, total_rate
  ON public.tax_rates FOR EACH ROW EXECUTE FUNCTION public.tax_rates_once();

CREATE OR REPLACE TRIGGER business_profiles_30_name_follows AFTER UPDATE OF business_name ON public.business_profiles
  FOR EACH ROW WHEN (NEW.business_name IS DISTINCT FROM OLD.business_name)
  EXECUTE FUNCTION public.business_profiles_name_follows();
