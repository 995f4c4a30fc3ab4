-- The membership check compares ids as uuids, so the lookups use the indexes of the business
-- tables (their primary key and the (business_id, user_id) index) instead of scanning them.

CREATE OR REPLACE FUNCTION storage.is_business_member(business text, member uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  found boolean := false;
  owner_column name;
  business_id uuid;
BEGIN
  IF business IS NULL OR member IS NULL
     OR business !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RETURN false;
  END IF;
  business_id := business::uuid;
  IF to_regclass('public.business_memberships') IS NOT NULL THEN
    EXECUTE 'SELECT EXISTS (SELECT 1 FROM public.business_memberships
                             WHERE business_id = $1 AND user_id = $2 AND status = ''active'')'
      INTO found USING business_id, member;
    IF found THEN
      RETURN true;
    END IF;
  END IF;
  IF to_regclass('public.businesses') IS NOT NULL THEN
    SELECT a.attname INTO owner_column
      FROM pg_attribute a
     WHERE a.attrelid = to_regclass('public.businesses') AND NOT a.attisdropped
       AND a.attname IN ('owner_id', 'owner_user_id')
     ORDER BY a.attname
     LIMIT 1;
    IF owner_column IS NOT NULL THEN
      EXECUTE format('SELECT EXISTS (SELECT 1 FROM public.businesses WHERE id = $1 AND %I = $2)', owner_column)
        INTO found USING business_id, member;
    END IF;
  END IF;
  RETURN found;
END
$$;

REVOKE ALL ON FUNCTION storage.is_business_member(text, uuid) FROM PUBLIC;
