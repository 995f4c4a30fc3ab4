-- One tax template per category and rate in a business. Businesses may already hold
-- duplicates, which stay (items point at them); a new one, or a change that would make one,
-- is refused. The per-business lock makes two concurrent adds of the same rate see each other.
CREATE FUNCTION public.tax_rates_once() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended('tax_rates:' || NEW.business_id::text, 0));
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

CREATE TRIGGER tax_rates_06_once BEFORE INSERT OR UPDATE OF business_id, tax_category, total_rate
  ON public.tax_rates FOR EACH ROW EXECUTE FUNCTION public.tax_rates_once();

REVOKE ALL ON FUNCTION public.tax_rates_once() FROM PUBLIC, anon, authenticated;
