-- Tax to the paisa, one figure everywhere. A bill's tax is rounded once per tax group (category
-- and total rate), and a CGST/SGST pair divides that rounded total: CGST takes its share by the
-- rates to the nearest paisa (a half paisa going down) and SGST the rest, so with equal rates the
-- odd paisa is SGST's; IGST and VAT are the group's rounded amounts. Rounding each of CGST and
-- SGST on its own posted 45.76 + 45.76 = 91.52 for an invoice that shows 91.53 of tax.
--
-- The application (utils/TaxSplit, services/invoices/TaxGrouping) applies the same rule to the
-- same stored figures, so the summary, the printed invoice and the ledger agree.

-- An amount to the paisa, halves away from zero. What lies beyond the sixth decimal is dropped
-- first: stored line totals come from double arithmetic, where a tax of exactly 2.205 can arrive
-- as 2.2049999999999996.
CREATE FUNCTION public.tax_to_paisa(p_amount numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(round(p_amount, 6), 2)
$$;

-- CGST's part of a group's rounded tax: its share by the rates to the nearest paisa, a half paisa
-- going down. SGST is the rest. Without rates the whole is SGST's (it is 0 then in practice).
CREATE FUNCTION public.tax_cgst_share(p_total numeric, p_cgst_rate numeric, p_sgst_rate numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_cgst_rate + p_sgst_rate > 0
              THEN round(sign(share) * ceil(abs(share) * 100 - 0.5) / 100, 2)
              ELSE 0 END
    FROM (SELECT round(p_total * p_cgst_rate / nullif(p_cgst_rate + p_sgst_rate, 0), 6) AS share) s
$$;

-- The output tax of an invoice's stored lines, per component, grouped and rounded as above. The
-- CGST/SGST division uses the rates of the group's first line, as the invoice shows the group.
CREATE FUNCTION public.invoice_output_tax(p_invoice_id bigint, OUT cgst numeric, OUT sgst numeric, OUT igst numeric,
                                          OUT vat numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  WITH taxed AS (
    SELECT l.id, l.tax_category_snapshot AS category, round(l.tax_total_rate_snapshot, 6) AS rate,
           l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.igst_rate_snapshot, l.vat_rate_snapshot,
           public.invoice_line_taxable(l) AS taxable
      FROM public.invoice_lines l
     WHERE l.invoice_id = p_invoice_id AND l.tax_total_rate_snapshot > 0 AND l.tax_category_snapshot <> ''
  ), grouped AS (
    SELECT (array_agg(t.cgst_rate_snapshot ORDER BY t.id))[1] AS cgst_rate,
           (array_agg(t.sgst_rate_snapshot ORDER BY t.id))[1] AS sgst_rate,
           public.tax_to_paisa(coalesce(sum(CASE WHEN t.category = 'gst'
                                                 THEN t.taxable * t.cgst_rate_snapshot / 100
                                                      + t.taxable * t.sgst_rate_snapshot / 100 END), 0)) AS pair,
           public.tax_to_paisa(coalesce(sum(CASE WHEN t.category = 'gst'
                                                 THEN t.taxable * t.igst_rate_snapshot / 100 END), 0)) AS igst,
           public.tax_to_paisa(coalesce(sum(CASE WHEN t.category = 'vat'
                                                 THEN t.taxable * t.vat_rate_snapshot / 100 END), 0)) AS vat
      FROM taxed t
     GROUP BY t.category, t.rate
  )
  SELECT coalesce(sum(public.tax_cgst_share(g.pair, g.cgst_rate, g.sgst_rate)), 0),
         coalesce(sum(g.pair - public.tax_cgst_share(g.pair, g.cgst_rate, g.sgst_rate)), 0),
         coalesce(sum(g.igst), 0), coalesce(sum(g.vat), 0)
    FROM grouped g
$$;

-- As in 0113, with the output tax of invoice_output_tax.
CREATE OR REPLACE FUNCTION public.invoice_post(p_business_id uuid, p_invoice_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  invoice public.invoices;
  total numeric;
  paid_by_payments numeric;
  taxes record;
  label text;
BEGIN
  SELECT * INTO invoice FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id;
  PERFORM public.ledger_remove(p_business_id, 'invoice', ARRAY[p_invoice_id]);
  total := round(invoice.grand_total, 2);
  label := 'Invoice ' || invoice.invoice_number
           || CASE WHEN invoice.customer_name <> '' THEN ' - ' || invoice.customer_name ELSE '' END;

  IF invoice.payment_mode = 'credit' THEN
    PERFORM public.ledger_post(p_business_id, 'receivable', 'in', total, 'sales_invoice', invoice.invoice_number,
                               'invoice', invoice.id, label);
  ELSE
    -- Its own entries are gone: what is left is what its payments took out.
    paid_by_payments := -public.invoice_receivable_left(p_business_id, invoice.id);
    PERFORM public.ledger_post(p_business_id, invoice.payment_mode, 'in', total - paid_by_payments, 'sales_invoice',
                               invoice.invoice_number, 'invoice', invoice.id, label);
    PERFORM public.ledger_post(p_business_id, 'receivable', 'in', paid_by_payments, 'sales_invoice',
                               invoice.invoice_number, 'invoice', invoice.id, label);
  END IF;

  SELECT * INTO taxes FROM public.invoice_output_tax(invoice.id);
  PERFORM public.ledger_post(p_business_id, 'output_cgst_payable', 'in', taxes.cgst, 'sales_invoice',
                             invoice.invoice_number, 'invoice', invoice.id, label);
  PERFORM public.ledger_post(p_business_id, 'output_sgst_payable', 'in', taxes.sgst, 'sales_invoice',
                             invoice.invoice_number, 'invoice', invoice.id, label);
  PERFORM public.ledger_post(p_business_id, 'output_igst_payable', 'in', taxes.igst, 'sales_invoice',
                             invoice.invoice_number, 'invoice', invoice.id, label);
  PERFORM public.ledger_post(p_business_id, 'output_vat_payable', 'in', taxes.vat, 'sales_invoice',
                             invoice.invoice_number, 'invoice', invoice.id, label);
END
$$;

REVOKE ALL ON FUNCTION public.tax_to_paisa(numeric), public.tax_cgst_share(numeric, numeric, numeric),
  public.invoice_output_tax(bigint) FROM PUBLIC, anon, authenticated;
