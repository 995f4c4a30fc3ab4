-- Row rules that hold whatever a client sends.

CREATE FUNCTION public.touch_updated_at() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.updated_at := now();
  RETURN NEW;
END
$$;

-- A business keeps its owner: owner_id never changes, and the two names the storefront writes
-- for it must name the same user.
CREATE FUNCTION public.businesses_keep_owner() RETURNS trigger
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

CREATE TRIGGER businesses_10_keep_owner BEFORE INSERT OR UPDATE ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION public.businesses_keep_owner();

-- Every new business starts complete: the owner's membership, its profile row and its twelve
-- balance rows. Runs with its owner's rights, since members never write these rows themselves.
CREATE FUNCTION public.businesses_set_up() RETURNS trigger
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

CREATE TRIGGER businesses_20_set_up AFTER INSERT ON public.businesses
  FOR EACH ROW EXECUTE FUNCTION public.businesses_set_up();

-- Rows of a business table always carry the business's owner as "user_id" (the effective
-- user that user-scoped filters follow), never move to another business, and cannot be
-- written without a business. Later business tables attach it too:
--   CREATE TRIGGER <table>_05_business_row BEFORE INSERT OR UPDATE ON public.<table>
--     FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE FUNCTION public.stamp_business_row() RETURNS trigger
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

CREATE TRIGGER business_profiles_05_business_row BEFORE INSERT OR UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE TRIGGER tax_rates_05_business_row BEFORE INSERT OR UPDATE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE TRIGGER account_balances_05_business_row BEFORE INSERT OR UPDATE ON public.account_balances
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE TRIGGER business_memberships_90_touch BEFORE UPDATE ON public.business_memberships
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();
CREATE TRIGGER business_profiles_90_touch BEFORE UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();
CREATE TRIGGER tax_rates_90_touch BEFORE UPDATE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();
CREATE TRIGGER account_balances_90_touch BEFORE UPDATE ON public.account_balances
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

-- A tax template that items still point to stays. The items table comes later, so it is
-- looked up when a delete runs; while the whole business is being deleted the check steps
-- aside (its items go in the same statement).
CREATE FUNCTION public.tax_rates_keep_used() RETURNS trigger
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

CREATE TRIGGER tax_rates_10_keep_used BEFORE DELETE ON public.tax_rates
  FOR EACH ROW EXECUTE FUNCTION public.tax_rates_keep_used();

REVOKE ALL ON FUNCTION public.touch_updated_at(), public.businesses_keep_owner(), public.businesses_set_up(),
  public.stamp_business_row(), public.tax_rates_keep_used() FROM PUBLIC, anon, authenticated;

-- Realtime change notifications for the tables that screens follow, when the realtime
-- service's publishing is installed.
DO $$
BEGIN
  IF to_regprocedure('realtime.publish(regclass)') IS NOT NULL THEN
    PERFORM realtime.publish('public.account_balances');
    PERFORM realtime.publish('public.business_memberships');
    PERFORM realtime.publish('public.business_profiles');
    PERFORM realtime.publish('public.tax_rates');
  END IF;
END
$$;
