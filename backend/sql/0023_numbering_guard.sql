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
