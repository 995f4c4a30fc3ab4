-- A profile save writes back every numbering counter as it was loaded; a number issued
-- meanwhile (by another member or window) must not be issued again. So a series' current
-- number never falls below the highest number already issued in that series, whatever a
-- write sends. The owner may still lower a counter down to that number (to correct a typo).
--
-- The tables that hold issued numbers come with their own subsystems. Each registers where
-- its numbers live in numbering_sources; the guard reads what is registered and present.
-- A number belongs to a series when it is the series' lead text followed by digits only:
--   invoice series   prefix "/" financial year "/" digits   (TAX/26-27/0001)
--   other series     prefix "-" digits                      (QT-0001)
-- A subsystem whose numbers take another form replaces numbering_series_lead in a later file.

CREATE TABLE public.numbering_sources (
  series        text NOT NULL CHECK (series IN ('invoice', 'gst_invoice', 'non_gst_invoice',
                                                'purchase_bill', 'quotation')),
  table_name    text NOT NULL,
  number_column text NOT NULL,
  -- Optional: only rows whose filter_column equals filter_value belong to the series.
  filter_column text,
  filter_value  text,
  PRIMARY KEY (series, table_name, number_column),
  CHECK ((filter_column IS NULL) = (filter_value IS NULL))
);
ALTER TABLE public.numbering_sources ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON public.numbering_sources FROM PUBLIC, anon, authenticated;

INSERT INTO public.numbering_sources (series, table_name, number_column, filter_column, filter_value) VALUES
  ('gst_invoice', 'invoices', 'invoice_number', 'invoice_type', 'gst_invoice'),
  ('non_gst_invoice', 'invoices', 'invoice_number', 'invoice_type', 'non_gst_invoice'),
  ('invoice', 'invoices', 'invoice_number', NULL, NULL),
  ('quotation', 'quotations', 'quotation_number', NULL, NULL),
  ('purchase_bill', 'purchase_bills', 'bill_number', NULL, NULL);

CREATE FUNCTION public.numbering_series_lead(p_series text, p_prefix text, p_financial_year text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_series IN ('gst_invoice', 'non_gst_invoice')
              THEN coalesce(p_prefix, '') || '/' || coalesce(p_financial_year, '') || '/'
              ELSE coalesce(p_prefix, '') || '-' END
$$;

-- The highest number issued in a business's series with the given lead text; 0 when none.
CREATE FUNCTION public.highest_issued_number(p_business_id uuid, p_series text, p_lead text) RETURNS bigint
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

CREATE FUNCTION public.business_profiles_keep_numbering() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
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

CREATE TRIGGER business_profiles_20_keep_numbering BEFORE INSERT OR UPDATE ON public.business_profiles
  FOR EACH ROW EXECUTE FUNCTION public.business_profiles_keep_numbering();

REVOKE ALL ON FUNCTION public.highest_issued_number(uuid, text, text),
  public.business_profiles_keep_numbering() FROM PUBLIC, anon, authenticated;
