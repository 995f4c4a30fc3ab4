-- A business has one name: the profile's. Renaming it in the profile renames the business row
-- that the sidebar, the switcher and every member's list read, in the same transaction.
CREATE FUNCTION public.business_profiles_name_follows() RETURNS trigger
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

CREATE TRIGGER business_profiles_30_name_follows AFTER UPDATE OF business_name ON public.business_profiles
  FOR EACH ROW WHEN (NEW.business_name IS DISTINCT FROM OLD.business_name)
  EXECUTE FUNCTION public.business_profiles_name_follows();

REVOKE ALL ON FUNCTION public.business_profiles_name_follows() FROM PUBLIC, anon, authenticated;

-- Businesses renamed in their profile before now take that name.
UPDATE public.businesses b
   SET name = btrim(p.business_name), business_name = btrim(p.business_name)
  FROM public.business_profiles p
 WHERE p.business_id = b.id AND btrim(p.business_name) <> '' AND char_length(btrim(p.business_name)) <= 200
   AND b.name IS DISTINCT FROM btrim(p.business_name);
