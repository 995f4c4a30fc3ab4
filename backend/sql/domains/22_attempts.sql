-- Attempts a client named ("p_request_id"): a function that moves money or stock, invites a
-- member or deletes a record looks its attempt up first and, when that attempt already ran,
-- answers as it did then. Otherwise it
-- does its work and keeps its answer under the attempt. Two sends of one attempt at the same
-- moment are ordered by a lock on the attempt, held to the end of the transaction: the second
-- waits, then finds the first's answer.

-- The answer an earlier send of this attempt got, NULL when there was none (or no attempt named).
-- An attempt is the member's own: one named by somebody else, or for another function, is refused.
CREATE OR REPLACE FUNCTION public.attempt_answer(p_business_id uuid, p_request_id uuid, p_function text)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  earlier zentu_attempts.answers;
BEGIN
  IF p_request_id IS NULL THEN
    RETURN NULL;
  END IF;
  PERFORM pg_advisory_xact_lock(hashtextextended('attempt ' || p_request_id::text, 0));
  SELECT * INTO earlier FROM zentu_attempts.answers a
   WHERE a.business_id = p_business_id AND a.request_id = p_request_id;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  PERFORM public.attempt_require_own(earlier.user_id, earlier.function_name = p_function);
  RETURN earlier.answer;
END
$$;

-- Refuses an attempt stored by somebody else, or (`p_same_call` false) for another call. Used
-- here and by the documents that keep their attempt on their own row.
CREATE OR REPLACE FUNCTION public.attempt_require_own(p_stored_by uuid, p_same_call boolean DEFAULT true)
RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF p_stored_by IS DISTINCT FROM auth.uid() OR NOT p_same_call THEN
    RAISE EXCEPTION 'This request was already used for something else' USING ERRCODE = '23505';
  END IF;
END
$$;

-- Keeps `p_answer` as the answer of the attempt (when one was named) and answers it. The
-- business's answers older than thirty days go: no client sends an attempt again that late.
CREATE OR REPLACE FUNCTION public.attempt_answered(p_business_id uuid, p_request_id uuid, p_function text,
                                                   p_answer jsonb) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF p_request_id IS NOT NULL THEN
    DELETE FROM zentu_attempts.answers a
     WHERE a.business_id = p_business_id AND a.created_at < now() - interval '30 days';
    INSERT INTO zentu_attempts.answers (business_id, request_id, user_id, function_name, answer)
    VALUES (p_business_id, p_request_id, auth.uid(), p_function, coalesce(p_answer, 'null'::jsonb));
  END IF;
  RETURN p_answer;
END
$$;

REVOKE ALL ON FUNCTION public.attempt_answer(uuid, uuid, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.attempt_require_own(uuid, boolean) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.attempt_answered(uuid, uuid, text, jsonb) FROM PUBLIC, anon, authenticated;
