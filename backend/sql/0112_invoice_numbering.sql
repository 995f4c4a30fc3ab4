-- Invoice numbers. A tax invoice takes the next number of the business's GST series, a bill of
-- supply the next of its non-GST series: prefix "/" financial year "/" the number, written with
-- at least four digits (TAX/26-27/0001, BOS/26-27/0501, TAX/26-27/12345).
--
-- The next number is the larger of the series' current number + 1 and its starting number, as
-- the profile screen previews it. The profile row stays locked until the invoice commits, so two
-- invoices of one business are numbered one after the other; a number some invoice of the
-- business already carries is skipped, so no number is ever issued twice, whatever the counters
-- were set to. The counter only ever rises.

-- The India financial year (April to March) of an instant, as "26-27".
CREATE FUNCTION public.india_financial_year(p_at timestamptz) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  india_date date := ((p_at AT TIME ZONE 'UTC') + interval '5 hours 30 minutes')::date;
  first_year integer := extract(year FROM india_date)::integer
                        - CASE WHEN extract(month FROM india_date) < 4 THEN 1 ELSE 0 END;
BEGIN
  RETURN lpad((first_year % 100)::text, 2, '0') || '-' || lpad(((first_year + 1) % 100)::text, 2, '0');
END
$$;

-- Issues the next number of the invoice type's series and raises the series' counter to it.
CREATE FUNCTION public.issue_invoice_number(p_business_id uuid, p_invoice_type text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  profile public.business_profiles;
  gst boolean := p_invoice_type = 'gst_invoice';
  prefix text;
  financial_year text;
  next_number bigint;
  issued text;
BEGIN
  SELECT * INTO profile FROM public.business_profiles WHERE business_id = p_business_id FOR UPDATE;
  IF profile.id IS NULL THEN
    RAISE EXCEPTION 'Business profile not found' USING ERRCODE = 'P0001';
  END IF;
  IF gst THEN
    prefix := coalesce(nullif(btrim(profile.gst_invoice_prefix), ''), 'TAX');
    financial_year := btrim(profile.gst_invoice_financial_year);
    next_number := greatest(profile.gst_invoice_current_number + 1, profile.gst_invoice_start_number, 1);
  ELSE
    prefix := coalesce(nullif(btrim(profile.non_gst_invoice_prefix), ''),
                       CASE WHEN profile.tax_system_enabled THEN 'BOS' ELSE 'INV' END);
    financial_year := btrim(profile.non_gst_invoice_financial_year);
    next_number := greatest(profile.non_gst_invoice_current_number + 1, profile.non_gst_invoice_start_number, 1);
  END IF;
  IF financial_year = '' THEN
    financial_year := public.india_financial_year(now());
  END IF;

  LOOP
    issued := prefix || '/' || financial_year || '/'
              || CASE WHEN next_number < 1000 THEN lpad(next_number::text, 4, '0') ELSE next_number::text END;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM public.invoices WHERE business_id = p_business_id AND invoice_number = issued);
    next_number := next_number + 1;
  END LOOP;

  -- Raising a counter to a number just issued cannot put it below an issued number: the guard
  -- of profile saves need not look through every document for it.
  PERFORM set_config('zentu.numbering', 'issuing', true);
  IF gst THEN
    UPDATE public.business_profiles
       SET gst_invoice_current_number = greatest(gst_invoice_current_number, next_number)
     WHERE id = profile.id;
  ELSE
    UPDATE public.business_profiles
       SET non_gst_invoice_current_number = greatest(non_gst_invoice_current_number, next_number)
     WHERE id = profile.id;
  END IF;
  PERFORM set_config('zentu.numbering', '', true);
  RETURN issued;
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

REVOKE ALL ON FUNCTION public.india_financial_year(timestamptz), public.issue_invoice_number(uuid, text),
  public.business_profiles_keep_numbering() FROM PUBLIC, anon, authenticated;
