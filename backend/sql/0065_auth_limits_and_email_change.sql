-- Request limits of the authentication service, kept in the database so that several server
-- processes share them, the removal of accounts that never proved their address, and the
-- pending e-mail change of an account.

-- One counter per limited key (a client address, or all mail) and fixed window.
CREATE TABLE auth.rate_limits (
  key          text PRIMARY KEY,
  window_start timestamptz NOT NULL,
  hits         integer NOT NULL CHECK (hits >= 0)
);
REVOKE ALL ON auth.rate_limits FROM PUBLIC, anon, authenticated;

-- Counts one hit for p_key when the current window of p_window_seconds still has room for it.
-- Answers 0 when counted, else the seconds until the window ends. One statement under the
-- row's lock: two servers never both take the last place.
CREATE FUNCTION auth.take_rate_slot(p_key text, p_limit integer, p_window_seconds integer)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_window interval := make_interval(secs => greatest(p_window_seconds, 1));
  r auth.rate_limits%ROWTYPE;
BEGIN
  INSERT INTO auth.rate_limits AS l (key, window_start, hits)
  VALUES (p_key, now(), 1)
  ON CONFLICT (key) DO UPDATE SET
    window_start = CASE WHEN l.window_start <= now() - v_window THEN now() ELSE l.window_start END,
    hits = CASE WHEN l.window_start <= now() - v_window THEN 1 ELSE least(l.hits + 1, p_limit + 1) END
  RETURNING * INTO r;
  IF r.hits <= p_limit THEN
    RETURN 0;
  END IF;
  RETURN greatest(1, ceil(extract(epoch FROM r.window_start + v_window - clock_timestamp())))::integer;
END
$$;

-- Windows long past are forgotten, so the table holds only addresses seen lately.
CREATE FUNCTION auth.forget_old_rate_limits(p_older_than_seconds integer)
RETURNS void
LANGUAGE sql AS $$
  DELETE FROM auth.rate_limits WHERE window_start < now() - make_interval(secs => p_older_than_seconds)
$$;

-- Accounts made by a code request whose code was never used: no sign-in, no password, no
-- confirmed address, no session, older than p_age_seconds, and not named by any business.
-- Answers the addresses removed, so their mail can go too.
CREATE FUNCTION auth.remove_unverified_accounts(p_age_seconds integer)
RETURNS SETOF text
LANGUAGE sql AS $$
  DELETE FROM auth.users u
   WHERE u.created_at < now() - make_interval(secs => p_age_seconds)
     AND u.email_confirmed_at IS NULL
     AND u.last_sign_in_at IS NULL
     AND u.encrypted_password IS NULL
     AND NOT EXISTS (SELECT 1 FROM auth.sessions s WHERE s.user_id = u.id)
     AND NOT EXISTS (SELECT 1 FROM public.businesses b WHERE b.owner_id = u.id)
     AND NOT EXISTS (SELECT 1 FROM public.business_memberships m WHERE m.user_id = u.id OR m.invited_by = u.id)
  RETURNING u.email
$$;

-- A change of address waits for a code mailed to the new address; the old one stays until then.
ALTER TABLE auth.users
  ADD COLUMN email_change            text CHECK (email_change IS NULL OR email_change = lower(btrim(email_change))),
  ADD COLUMN email_change_code_hash  text CHECK (email_change_code_hash IS NULL OR email_change_code_hash ~ '^[0-9a-f]{64}$'),
  ADD COLUMN email_change_sent_at    timestamptz,
  ADD COLUMN email_change_expires_at timestamptz,
  ADD COLUMN email_change_attempts   integer NOT NULL DEFAULT 0;

-- Stores a change to p_new_email unless a code went out less than p_resend_seconds ago.
-- Answers 0 when stored, else the seconds still to wait.
CREATE FUNCTION auth.request_email_change(p_user_id uuid, p_new_email text, p_code_hash text,
                                          p_expiry_seconds integer, p_resend_seconds integer)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_sent timestamptz;
BEGIN
  SELECT email_change_sent_at INTO v_sent FROM auth.users WHERE id = p_user_id FOR UPDATE;
  IF v_sent IS NOT NULL AND v_sent > now() - make_interval(secs => p_resend_seconds) THEN
    RETURN greatest(1, ceil(extract(epoch FROM v_sent + make_interval(secs => p_resend_seconds) - clock_timestamp())))::integer;
  END IF;
  UPDATE auth.users
     SET email_change = p_new_email, email_change_code_hash = p_code_hash, email_change_sent_at = now(),
         email_change_expires_at = now() + make_interval(secs => p_expiry_seconds), email_change_attempts = 0,
         updated_at = now()
   WHERE id = p_user_id;
  RETURN 0;
END
$$;

-- Forgets a pending change whose mail could not be sent.
CREATE FUNCTION auth.withdraw_email_change(p_user_id uuid, p_code_hash text)
RETURNS void
LANGUAGE sql AS $$
  UPDATE auth.users
     SET email_change = NULL, email_change_code_hash = NULL, email_change_sent_at = NULL,
         email_change_expires_at = NULL
   WHERE id = p_user_id AND email_change_code_hash = p_code_hash
$$;

-- Checks a code mailed to a new address. A wrong one counts an attempt; a right one moves the
-- account to the new address, confirmed. Answers the user's id, or NULL.
CREATE FUNCTION auth.confirm_email_change(p_new_email text, p_code_hash text, p_max_attempts integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  r auth.users%ROWTYPE;
BEGIN
  -- Several accounts may ask for one address; the code decides which of them it is.
  SELECT * INTO r FROM auth.users
   WHERE email_change = p_new_email AND email_change_code_hash = p_code_hash FOR UPDATE;
  IF NOT FOUND THEN
    UPDATE auth.users SET email_change_attempts = email_change_attempts + 1 WHERE email_change = p_new_email;
    RETURN NULL;
  END IF;
  IF r.email_change_expires_at <= now() OR r.email_change_attempts >= p_max_attempts THEN
    RETURN NULL;
  END IF;
  UPDATE auth.users
     SET email = p_new_email, email_confirmed_at = now(), email_change = NULL, email_change_code_hash = NULL,
         email_change_sent_at = NULL, email_change_expires_at = NULL, email_change_attempts = 0,
         updated_at = now()
   WHERE id = r.id;
  RETURN r.id;
END
$$;

REVOKE ALL ON FUNCTION
  auth.take_rate_slot(text, integer, integer),
  auth.forget_old_rate_limits(integer),
  auth.remove_unverified_accounts(integer),
  auth.request_email_change(uuid, text, text, integer, integer),
  auth.withdraw_email_change(uuid, text),
  auth.confirm_email_change(text, text, integer)
FROM PUBLIC;
