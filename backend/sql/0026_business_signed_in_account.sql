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

REVOKE ALL ON FUNCTION public.require_user() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.require_user() TO authenticated;
