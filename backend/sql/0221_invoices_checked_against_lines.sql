-- An invoice is checked against its lines, as purchase bills are: each line's total must be its
-- price times its quantity (with the tax added when the price excludes it), and the header's
-- grand total, tax and subtotal must be the lines' by the tax rule of 0210 (tax rounded once per
-- tax group, CGST its share by the rates, SGST the rest). Only the grand total was checked before:
-- a line taxed at 18 % under a header tax of 0 was stored untaxed while the ledger posted its
-- CGST and SGST, and a line of 100 x 5 sent with a total of 1 was stored at a loss of 299.
--
-- Money to the paisa: a line's price is rounded as it enters and its total is stored to the paisa
-- (the figure on the printed line); the header stores the figures the lines give. A line's total
-- as sent may differ from the exact one by less than a paisa (a client working in floating point
-- or without rounding); the header's figures must be the lines' in whole paise.

-- The figures of an invoice's lines, in line order: the grand total (the sum of the line totals),
-- the tax per tax group (category and total rate) to the paisa and its parts, and the subtotal:
-- the untaxed lines' totals and the taxed lines' values before tax, with what rounding took from
-- a group's tax kept in its value (as the editor's summary shows it).
CREATE FUNCTION public.invoice_figures(p_lines public.invoice_lines[], OUT subtotal numeric, OUT tax_amount numeric,
                                       OUT grand_total numeric, OUT cgst numeric, OUT sgst numeric, OUT igst numeric,
                                       OUT vat numeric)
LANGUAGE sql IMMUTABLE AS $$
  WITH lines AS (
    SELECT l.ordinality AS position, l.line_total, l.tax_category_snapshot AS category,
           round(l.tax_total_rate_snapshot, 6) AS rate, l.cgst_rate_snapshot, l.sgst_rate_snapshot,
           l.igst_rate_snapshot, l.vat_rate_snapshot,
           (l.tax_total_rate_snapshot > 0 AND l.tax_category_snapshot <> '') AS taxed,
           CASE WHEN l.tax_total_rate_snapshot > 0 AND l.tax_category_snapshot <> ''
                THEN l.line_total / (l.tax_total_rate_snapshot / 100 + 1)
                ELSE l.line_total END AS taxable
      FROM unnest(p_lines) WITH ORDINALITY AS l
  ), grouped AS (
    SELECT (array_agg(t.cgst_rate_snapshot ORDER BY t.position))[1] AS cgst_rate,
           (array_agg(t.sgst_rate_snapshot ORDER BY t.position))[1] AS sgst_rate,
           sum(t.taxable) AS taxable,
           coalesce(sum(CASE WHEN t.category = 'gst' THEN t.taxable * t.cgst_rate_snapshot / 100
                                                          + t.taxable * t.sgst_rate_snapshot / 100 END), 0) AS pair_raw,
           coalesce(sum(CASE WHEN t.category = 'gst' THEN t.taxable * t.igst_rate_snapshot / 100 END), 0) AS igst_raw,
           coalesce(sum(CASE WHEN t.category = 'vat' THEN t.taxable * t.vat_rate_snapshot / 100 END), 0) AS vat_raw
      FROM lines t
     WHERE t.taxed
     GROUP BY t.category, t.rate
  ), rounded AS (
    SELECT g.*, public.tax_to_paisa(g.pair_raw) AS pair, public.tax_to_paisa(g.igst_raw) AS igst_paise,
           public.tax_to_paisa(g.vat_raw) AS vat_paise
      FROM grouped g
  )
  SELECT public.tax_to_paisa((SELECT coalesce(sum(t.line_total), 0) FROM lines t WHERE NOT t.taxed)
                             + coalesce(sum(r.taxable + (r.pair_raw + r.igst_raw + r.vat_raw)
                                            - (r.pair + r.igst_paise + r.vat_paise)), 0)),
         coalesce(sum(r.pair + r.igst_paise + r.vat_paise), 0),
         public.tax_to_paisa((SELECT coalesce(sum(t.line_total), 0) FROM lines t)),
         coalesce(sum(public.tax_cgst_share(r.pair, r.cgst_rate, r.sgst_rate)), 0),
         coalesce(sum(r.pair - public.tax_cgst_share(r.pair, r.cgst_rate, r.sgst_rate)), 0),
         coalesce(sum(r.igst_paise), 0),
         coalesce(sum(r.vat_paise), 0)
    FROM rounded r
$$;

-- The output tax of an invoice's stored lines: one rule with the check of its figures.
CREATE OR REPLACE FUNCTION public.invoice_output_tax(p_invoice_id bigint, OUT cgst numeric, OUT sgst numeric,
                                                     OUT igst numeric, OUT vat numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT f.cgst, f.sgst, f.igst, f.vat
    FROM public.invoice_figures(coalesce((SELECT array_agg(l ORDER BY l.id) FROM public.invoice_lines l
                                            WHERE l.invoice_id = p_invoice_id), '{}')) AS f
$$;

-- As in 0113, each line checked against its price, quantity and rate: the price to the paisa, a
-- taxed line with its category, and the line total within a paisa of price x quantity (times
-- 1 + rate for a price without tax), stored to the paisa.
CREATE OR REPLACE FUNCTION public.invoice_read_lines(p_lines jsonb) RETURNS public.invoice_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  entry jsonb;
  line public.invoice_lines;
  lines public.invoice_lines[] := '{}';
  line_no integer := 0;
  exact numeric;
BEGIN
  IF jsonb_typeof(p_lines) IS DISTINCT FROM 'array' OR jsonb_array_length(p_lines) = 0 THEN
    RAISE EXCEPTION 'Please add at least one item' USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_lines) > 1000 THEN
    RAISE EXCEPTION 'An invoice has at most 1000 lines' USING ERRCODE = '22023';
  END IF;
  FOR entry IN SELECT value FROM jsonb_array_elements(p_lines) LOOP
    line_no := line_no + 1;
    IF jsonb_typeof(entry) <> 'object' THEN
      RAISE EXCEPTION 'Every invoice line must be a JSON object' USING ERRCODE = '22023';
    END IF;
    line := NULL;
    line.item_id := public.invoice_json_id(entry, 'item_id');
    line.item_name_snapshot := public.invoice_json_text(entry, 'item_name_snapshot', '', 500);
    line.sku_snapshot := public.invoice_json_text(entry, 'sku_snapshot', '', 100);
    line.hsn_code_snapshot := public.invoice_json_text(entry, 'hsn_code_snapshot', '', 100);
    line.unit_of_measure_snapshot := coalesce(nullif(btrim(
      public.invoice_json_text(entry, 'unit_of_measure_snapshot', '', 100)), ''), 'Piece');
    line.tax_label_snapshot := coalesce(nullif(btrim(
      public.invoice_json_text(entry, 'tax_label_snapshot', '', 500)), ''), 'No Tax');
    line.tax_category_snapshot := public.invoice_json_choice(entry, 'tax_category_snapshot', '', ARRAY['', 'gst', 'vat'],
                                                             'Tax category must be gst or vat');
    line.tax_total_rate_snapshot := public.invoice_json_amount(entry, 'tax_total_rate_snapshot');
    line.cgst_rate_snapshot := public.invoice_json_amount(entry, 'cgst_rate_snapshot');
    line.sgst_rate_snapshot := public.invoice_json_amount(entry, 'sgst_rate_snapshot');
    line.igst_rate_snapshot := public.invoice_json_amount(entry, 'igst_rate_snapshot');
    line.vat_rate_snapshot := public.invoice_json_amount(entry, 'vat_rate_snapshot');
    IF greatest(line.tax_total_rate_snapshot, line.cgst_rate_snapshot, line.sgst_rate_snapshot,
                line.igst_rate_snapshot, line.vat_rate_snapshot) > 100 THEN
      RAISE EXCEPTION 'Tax rates are at most 100 percent' USING ERRCODE = '22023';
    END IF;
    line.pricing_mode_snapshot := lower(btrim(public.invoice_json_text(entry, 'pricing_mode_snapshot', 'inclusive', 100)));
    IF line.pricing_mode_snapshot NOT IN ('inclusive', 'exclusive') THEN
      RAISE EXCEPTION 'Pricing mode must be inclusive or exclusive' USING ERRCODE = '22023';
    END IF;
    line.sell_price_snapshot := public.invoice_json_money(entry, 'sell_price_snapshot');
    line.quantity := public.invoice_json_amount(entry, 'quantity');
    IF line.quantity <= 0 THEN
      RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
    END IF;
    IF line.tax_total_rate_snapshot > 0 AND line.tax_category_snapshot = '' THEN
      RAISE EXCEPTION 'Line % (%): a taxed line needs the tax category gst or vat', line_no, line.item_name_snapshot
        USING ERRCODE = '22023';
    END IF;
    exact := line.sell_price_snapshot * line.quantity
             * CASE WHEN line.pricing_mode_snapshot = 'exclusive' AND line.tax_total_rate_snapshot > 0
                    THEN 1 + line.tax_total_rate_snapshot / 100 ELSE 1 END;
    IF NOT public.purchase_same_amount(public.invoice_json_amount(entry, 'line_total'), exact) THEN
      RAISE EXCEPTION 'Line % (%): the line total does not match its price, quantity and tax (it is %)', line_no,
        line.item_name_snapshot, public.money_text(exact) USING ERRCODE = '22023';
    END IF;
    line.line_total := public.tax_to_paisa(exact);
    lines := lines || line;
  END LOOP;
  RETURN lines;
END
$$;

-- The header's grand total, tax and subtotal must be the lines', in whole paise.
CREATE OR REPLACE FUNCTION public.invoice_check_total(p_header public.invoices, p_lines public.invoice_lines[])
RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  figures record;
BEGIN
  SELECT * INTO figures FROM public.invoice_figures(p_lines);
  IF public.paise(p_header.grand_total) <> public.paise(figures.grand_total) THEN
    RAISE EXCEPTION 'The grand total does not match the lines of the invoice (they add up to %)',
      public.money_text(figures.grand_total) USING ERRCODE = '22023';
  END IF;
  IF public.paise(p_header.tax_amount) <> public.paise(figures.tax_amount) THEN
    RAISE EXCEPTION 'The tax amount does not match the lines of the invoice (their tax is %)',
      public.money_text(figures.tax_amount) USING ERRCODE = '22023';
  END IF;
  IF public.paise(p_header.subtotal) <> public.paise(figures.subtotal) THEN
    RAISE EXCEPTION 'The subtotal does not match the lines of the invoice (it is %)',
      public.money_text(figures.subtotal) USING ERRCODE = '22023';
  END IF;
END
$$;

-- As in 0113, with the header's grand total, tax and subtotal taken from the lines.
CREATE OR REPLACE FUNCTION public.invoice_totals(p_invoice public.invoices, p_lines public.invoice_lines[])
RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  totalled public.invoices := p_invoice;
BEGIN
  SELECT sum(l.cost_total), trim_scale(sum(l.profit_amount)) INTO totalled.total_cost, totalled.total_profit
    FROM unnest(p_lines) AS l;
  SELECT f.subtotal, f.tax_amount, f.grand_total INTO totalled.subtotal, totalled.tax_amount, totalled.grand_total
    FROM public.invoice_figures(p_lines) AS f;
  RETURN totalled;
END
$$;

-- As in 0113, with the amount collected at once taken to the paisa as it enters.
CREATE OR REPLACE FUNCTION public.invoice_create(p_invoice jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
  header public.invoices := public.invoice_read_header(p_invoice);
  lines public.invoice_lines[] := public.invoice_read_lines(p_lines);
  initial_amount numeric := 0;
  initial_mode text := 'cash';
  takes public.invoice_stock_take[];
  payment public.invoice_payments;
BEGIN
  PERFORM public.invoice_check_total(header, lines);
  header := public.invoice_totals(header, lines);
  IF header.payment_mode = 'credit' THEN
    IF jsonb_typeof(p_invoice -> 'initial_paid_amount') = 'number' AND (p_invoice ->> 'initial_paid_amount')::numeric < 0 THEN
      RAISE EXCEPTION 'Collected amount cannot be negative' USING ERRCODE = '22023';
    END IF;
    initial_amount := public.invoice_json_money(p_invoice, 'initial_paid_amount');
    IF initial_amount > header.grand_total THEN
      RAISE EXCEPTION 'Collected amount cannot be greater than grand total' USING ERRCODE = '22023';
    END IF;
    initial_mode := public.invoice_json_choice(p_invoice, 'initial_payment_mode', 'cash', ARRAY['cash', 'bank'],
                                               'The collected amount goes into cash or bank');
  END IF;

  -- Stock first, so that the profile row (numbering) is held only for the writing that follows.
  PERFORM public.invoice_lock_items(p_business_id, ARRAY(SELECT l.item_id FROM unnest(lines) AS l));
  PERFORM public.invoice_check_stock(p_business_id, lines);
  takes := public.invoice_take_stock(p_business_id, lines);
  lines := public.invoice_cost_lines(lines, takes);
  header := public.invoice_settle(public.invoice_totals(header, lines), initial_amount);
  header.invoice_number := public.issue_invoice_number(p_business_id, header.invoice_type);

  INSERT INTO public.invoices (business_id, invoice_number, customer_id, customer_name, customer_phone,
                               customer_address, customer_state, customer_tax_id, due_date, payment_mode,
                               invoice_type, payment_status, subtotal, tax_amount, grand_total, paid_amount,
                               due_amount, total_cost, total_profit, created_by_name, created_by_user_id)
  VALUES (p_business_id, header.invoice_number, header.customer_id, header.customer_name, header.customer_phone,
          header.customer_address, header.customer_state, header.customer_tax_id, header.due_date,
          header.payment_mode, header.invoice_type, header.payment_status, header.subtotal, header.tax_amount,
          header.grand_total, header.paid_amount, header.due_amount, header.total_cost, header.total_profit,
          public.invoice_actor_name(p_business_id), uid)
  RETURNING * INTO header;
  PERFORM public.invoice_store_lines(p_business_id, header.id, lines, takes);
  IF initial_amount > 0 THEN
    INSERT INTO public.invoice_payments (business_id, invoice_id, amount, payment_mode, collected_by_name,
                                         collected_by_user_id, is_initial)
    VALUES (p_business_id, header.id, initial_amount, initial_mode, header.created_by_name, uid, true)
    RETURNING * INTO payment;
  END IF;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.invoice_post(p_business_id, header.id);
  IF payment.id IS NOT NULL THEN
    PERFORM public.invoice_post_payment(header, payment);
    PERFORM public.invoice_payment_collected(payment);
  END IF;
  RETURN public.invoice_answer(header);
END
$$;

REVOKE ALL ON FUNCTION public.invoice_figures(public.invoice_lines[]) FROM PUBLIC, anon, authenticated;
