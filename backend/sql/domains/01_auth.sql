-- Accounts, sessions, one-time codes and the token helpers.

-- The authentication service's steps that must hold across several server processes: each
-- one decides under a row lock, so two servers never both mail a code within the wait, both
-- accept one code, or both rotate one refresh token.

-- Addresses are kept trimmed and in lower case, so fixtures and operators may insert them as typed.
CREATE OR REPLACE FUNCTION auth.normalize_user_email() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.email IS NOT NULL THEN
    NEW.email := lower(btrim(NEW.email));
  END IF;
  RETURN NEW;
END
$$;

-- The authentication service's steps that must hold across several server processes: each
-- one decides under a row lock, so two servers never both mail a code within the wait, both
-- accept one code, or both rotate one refresh token.

-- Stores a new code for the address unless the previous one was sent less than
-- p_resend_seconds ago. Answers 0 when stored, else the seconds still to wait.
CREATE OR REPLACE FUNCTION auth.issue_one_time_code(
  p_email text, p_user_id uuid, p_code_hash text, p_link_hash text,
  p_expiry_seconds integer, p_resend_seconds integer,
  p_code_challenge text, p_code_challenge_method text, p_redirect_to text)
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  v_wait integer;
BEGIN
  INSERT INTO auth.one_time_codes AS c
    (email, user_id, code_hash, link_hash, sent_at, expires_at, attempts, used_at,
     code_challenge, code_challenge_method, redirect_to)
  VALUES
    (p_email, p_user_id, p_code_hash, p_link_hash, now(), now() + make_interval(secs => p_expiry_seconds), 0, NULL,
     p_code_challenge, p_code_challenge_method, p_redirect_to)
  ON CONFLICT (email) DO UPDATE SET
    user_id = EXCLUDED.user_id, code_hash = EXCLUDED.code_hash, link_hash = EXCLUDED.link_hash,
    sent_at = EXCLUDED.sent_at, expires_at = EXCLUDED.expires_at, attempts = 0, used_at = NULL,
    code_challenge = EXCLUDED.code_challenge, code_challenge_method = EXCLUDED.code_challenge_method,
    redirect_to = EXCLUDED.redirect_to
  WHERE c.sent_at <= now() - make_interval(secs => p_resend_seconds);
  IF FOUND THEN
    RETURN 0;
  END IF;
  SELECT greatest(1, ceil(extract(epoch FROM c.sent_at + make_interval(secs => p_resend_seconds) - clock_timestamp())))::integer
    INTO v_wait
    FROM auth.one_time_codes c WHERE c.email = p_email;
  RETURN coalesce(v_wait, 1);
END
$$;

-- Forgets a code whose mail could not be sent, so the address need not wait for it.
CREATE OR REPLACE FUNCTION auth.withdraw_one_time_code(p_email text, p_link_hash text)
RETURNS void
LANGUAGE sql AS $$
  DELETE FROM auth.one_time_codes WHERE email = p_email AND link_hash = p_link_hash
$$;

-- Checks a typed code. A wrong one counts an attempt; a right one is used up. Answers the
-- user's id, or NULL when the code is wrong, used, expired or out of attempts.
CREATE OR REPLACE FUNCTION auth.consume_one_time_code(p_email text, p_code_hash text, p_max_attempts integer)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  r auth.one_time_codes%ROWTYPE;
BEGIN
  SELECT * INTO r FROM auth.one_time_codes WHERE email = p_email FOR UPDATE;
  IF NOT FOUND OR r.used_at IS NOT NULL OR r.expires_at <= now() OR r.attempts >= p_max_attempts THEN
    RETURN NULL;
  END IF;
  IF r.code_hash <> p_code_hash THEN
    UPDATE auth.one_time_codes SET attempts = attempts + 1 WHERE email = p_email;
    RETURN NULL;
  END IF;
  UPDATE auth.one_time_codes SET used_at = now() WHERE email = p_email;
  RETURN r.user_id;
END
$$;

-- Uses up the code behind a mailed link (its token is long and random, so no attempts are
-- counted). Answers no row when the link is unknown, used or expired.
CREATE OR REPLACE FUNCTION auth.consume_one_time_link(p_link_hash text)
RETURNS TABLE (user_id uuid, code_challenge text, code_challenge_method text, redirect_to text)
LANGUAGE sql AS $$
  UPDATE auth.one_time_codes c SET used_at = now()
   WHERE c.link_hash = p_link_hash AND c.used_at IS NULL AND c.expires_at > now()
  RETURNING c.user_id, c.code_challenge, c.code_challenge_method, c.redirect_to
$$;

-- Opens a session for a sign-in with its first refresh token.
CREATE OR REPLACE FUNCTION auth.start_session(p_user_id uuid, p_method text, p_refresh_hash text)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_session uuid;
BEGIN
  INSERT INTO auth.sessions (user_id, amr_method) VALUES (p_user_id, p_method) RETURNING id INTO v_session;
  INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id) VALUES (p_refresh_hash, p_user_id, v_session);
  UPDATE auth.users SET last_sign_in_at = now(), updated_at = now(),
         email_confirmed_at = coalesce(email_confirmed_at, now())
   WHERE id = p_user_id;
  RETURN v_session;
END
$$;

-- Swaps a refresh token for a new one. status is 'ok', 'not_found', or 'reused' (the token was
-- already spent: the whole session is ended).
CREATE OR REPLACE FUNCTION auth.rotate_refresh_token(p_old_hash text, p_new_hash text)
RETURNS TABLE (status text, user_id uuid, session_id uuid)
LANGUAGE plpgsql AS $$
DECLARE
  r auth.refresh_tokens%ROWTYPE;
BEGIN
  SELECT * INTO r FROM auth.refresh_tokens t WHERE t.token_hash = p_old_hash FOR UPDATE;
  IF NOT FOUND THEN
    RETURN QUERY SELECT 'not_found'::text, NULL::uuid, NULL::uuid;
    RETURN;
  END IF;
  IF r.revoked THEN
    DELETE FROM auth.sessions s WHERE s.id = r.session_id;
    RETURN QUERY SELECT 'reused'::text, r.user_id, r.session_id;
    RETURN;
  END IF;
  UPDATE auth.refresh_tokens t SET revoked = true, updated_at = now() WHERE t.id = r.id;
  INSERT INTO auth.refresh_tokens (token_hash, user_id, session_id, parent_id)
    VALUES (p_new_hash, r.user_id, r.session_id, r.id);
  UPDATE auth.sessions s SET refreshed_at = now(), updated_at = now() WHERE s.id = r.session_id;
  RETURN QUERY SELECT 'ok'::text, r.user_id, r.session_id;
END
$$;

-- Counts one hit for p_key when the current window of p_window_seconds still has room for it.
-- Answers 0 when counted, else the seconds until the window ends. One statement under the
-- row's lock: two servers never both take the last place.
CREATE OR REPLACE FUNCTION auth.take_rate_slot(p_key text, p_limit integer, p_window_seconds integer)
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

-- Uncounts one hit for p_key, for something counted that did not happen after all.
CREATE OR REPLACE FUNCTION auth.give_back_rate_slot(p_key text)
RETURNS void
LANGUAGE sql AS $$
  UPDATE auth.rate_limits SET hits = greatest(hits - 1, 0) WHERE key = p_key
$$;

-- Windows long past are forgotten, so the table holds only addresses seen lately.
CREATE OR REPLACE FUNCTION auth.forget_old_rate_limits(p_older_than_seconds integer)
RETURNS void
LANGUAGE sql AS $$
  DELETE FROM auth.rate_limits WHERE window_start < now() - make_interval(secs => p_older_than_seconds)
$$;

-- Accounts made by a code request whose code was never used: no sign-in, no password, no
-- confirmed address, no session, older than p_age_seconds, and not named by any business.
-- One with a code still valid stays: its owner may be about to type it.
-- Answers the addresses removed, so their mail can go too.
CREATE OR REPLACE FUNCTION auth.remove_unverified_accounts(p_age_seconds integer)
RETURNS SETOF text
LANGUAGE sql AS $$
  DELETE FROM auth.users u
   WHERE u.created_at < now() - make_interval(secs => p_age_seconds)
     AND u.email_confirmed_at IS NULL
     AND u.last_sign_in_at IS NULL
     AND u.encrypted_password IS NULL
     AND NOT EXISTS (SELECT 1 FROM auth.sessions s WHERE s.user_id = u.id)
     AND NOT EXISTS (SELECT 1 FROM auth.one_time_codes c WHERE c.user_id = u.id AND c.expires_at > now())
     AND NOT EXISTS (SELECT 1 FROM public.businesses b WHERE b.owner_id = u.id)
     AND NOT EXISTS (SELECT 1 FROM public.business_memberships m WHERE m.user_id = u.id OR m.invited_by = u.id)
  RETURNING u.email
$$;

-- Stores a change to p_new_email unless a code went out less than p_resend_seconds ago.
-- Answers 0 when stored, else the seconds still to wait.
CREATE OR REPLACE FUNCTION auth.request_email_change(p_user_id uuid, p_new_email text, p_code_hash text,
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
CREATE OR REPLACE FUNCTION auth.withdraw_email_change(p_user_id uuid, p_code_hash text)
RETURNS void
LANGUAGE sql AS $$
  UPDATE auth.users
     SET email_change = NULL, email_change_code_hash = NULL, email_change_sent_at = NULL,
         email_change_expires_at = NULL
   WHERE id = p_user_id AND email_change_code_hash = p_code_hash
$$;

-- Checks a code mailed to a new address. A wrong one counts an attempt; a right one moves the
-- account to the new address, confirmed. Answers the user's id, or NULL.
CREATE OR REPLACE FUNCTION auth.confirm_email_change(p_new_email text, p_code_hash text, p_max_attempts integer)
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

REVOKE ALL ON FUNCTION auth.normalize_user_email() FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.consume_one_time_code(text, text, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.consume_one_time_link(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.issue_one_time_code(text, uuid, text, text, integer, integer, text, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.rotate_refresh_token(text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.start_session(uuid, text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.withdraw_one_time_code(text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.confirm_email_change(text, text, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.forget_old_rate_limits(integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.give_back_rate_slot(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.remove_unverified_accounts(integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.request_email_change(uuid, text, text, integer, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.take_rate_slot(text, integer, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION auth.withdraw_email_change(uuid, text) FROM PUBLIC;

CREATE OR REPLACE TRIGGER users_normalize_email BEFORE INSERT OR UPDATE OF email ON auth.users
  FOR EACH ROW EXECUTE FUNCTION auth.normalize_user_email();
