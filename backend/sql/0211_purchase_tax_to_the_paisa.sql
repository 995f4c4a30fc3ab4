-- Purchase bills and expenses take input tax to the paisa by the rule of 0210: per tax group
-- (category and total rate) the tax, the credit and the blocked tax are each rounded once, and the
-- credit of a CGST/SGST pair is divided from its rounded total (CGST's share to the nearest paisa,
-- a half paisa going down; SGST the rest). The bill's header carries these rounded totals, so
-- what the bill shows, what it stores and what the input tax accounts receive are one figure.

-- The figures of a bill's lines, in line order: tax, credit and blocked tax, and the credit per
-- input account. Within a line the credit divides among CGST, SGST and IGST by their rates; a GST
-- line without rates is all IGST.
CREATE FUNCTION public.purchase_tax_figures(p_lines public.purchase_bill_lines[], OUT tax numeric,
                                            OUT credit numeric, OUT blocked numeric, OUT cgst numeric,
                                            OUT sgst numeric, OUT igst numeric, OUT vat numeric)
LANGUAGE sql IMMUTABLE AS $$
  WITH taxed AS (
    SELECT l.ordinality AS position, l.tax_category_snapshot AS category, round(l.tax_total_rate_snapshot, 6) AS rate,
           l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.tax_amount, l.input_tax_credit_amount AS credit,
           l.blocked_tax_amount AS blocked,
           l.cgst_rate_snapshot + l.sgst_rate_snapshot + l.igst_rate_snapshot AS rates, l.igst_rate_snapshot
      FROM unnest(p_lines) WITH ORDINALITY AS l
     WHERE l.tax_total_rate_snapshot > 0
  ), grouped AS (
    SELECT t.category,
           (array_agg(t.cgst_rate_snapshot ORDER BY t.position))[1] AS cgst_rate,
           (array_agg(t.sgst_rate_snapshot ORDER BY t.position))[1] AS sgst_rate,
           public.tax_to_paisa(sum(t.tax_amount)) AS tax,
           public.tax_to_paisa(sum(t.credit)) AS credit,
           public.tax_to_paisa(sum(t.blocked)) AS blocked,
           public.tax_to_paisa(coalesce(sum(CASE WHEN t.category = 'gst' AND t.rates > 0
                                                 THEN t.credit * (t.cgst_rate_snapshot + t.sgst_rate_snapshot) / t.rates
                                            END), 0)) AS pair,
           public.tax_to_paisa(coalesce(sum(CASE WHEN t.category = 'gst'
                                                 THEN CASE WHEN t.rates > 0 THEN t.credit * t.igst_rate_snapshot / t.rates
                                                           ELSE t.credit END END), 0)) AS igst
      FROM taxed t
     GROUP BY t.category, t.rate
  )
  SELECT coalesce(sum(g.tax), 0), coalesce(sum(g.credit), 0), coalesce(sum(g.blocked), 0),
         coalesce(sum(public.tax_cgst_share(g.pair, g.cgst_rate, g.sgst_rate)), 0),
         coalesce(sum(g.pair - public.tax_cgst_share(g.pair, g.cgst_rate, g.sgst_rate)), 0),
         coalesce(sum(g.igst), 0),
         coalesce(sum(CASE WHEN g.category = 'vat' THEN g.credit END), 0)
    FROM grouped g
$$;

-- The header's totals must be the lines' (to the paisa): the tax, credit and blocked tax as the
-- rounded per-group figures, the grand total as the sum of the lines' gross totals, and the
-- subtotal as the grand total less the tax.
CREATE OR REPLACE FUNCTION public.purchase_check_totals(p_header public.purchase_bills,
                                                        p_lines public.purchase_bill_lines[])
RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  gross numeric;
  figures record;
BEGIN
  SELECT sum(l.gross_line_total) INTO gross FROM unnest(p_lines) AS l;
  SELECT * INTO figures FROM public.purchase_tax_figures(p_lines);
  IF NOT (public.purchase_same_amount(p_header.grand_total, gross)
          AND public.purchase_same_amount(p_header.tax_amount, figures.tax)
          AND public.purchase_same_amount(p_header.subtotal, p_header.grand_total - p_header.tax_amount)
          AND public.purchase_same_amount(p_header.input_tax_credit_amount, figures.credit)
          AND public.purchase_same_amount(p_header.blocked_tax_amount, figures.blocked)) THEN
    RAISE EXCEPTION 'The totals do not match the lines of the purchase bill' USING ERRCODE = '22023';
  END IF;
END
$$;

-- As in 0131, with the credit per input account from purchase_tax_figures.
CREATE OR REPLACE FUNCTION public.purchase_post(p_business_id uuid, p_bill_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  bill public.purchase_bills;
  total numeric;
  paid_by_payments numeric;
  credit record;
  label text;
BEGIN
  SELECT * INTO bill FROM public.purchase_bills WHERE id = p_bill_id AND business_id = p_business_id;
  PERFORM public.ledger_remove(p_business_id, 'purchase_bill', ARRAY[p_bill_id]);
  total := round(bill.grand_total, 2);
  label := 'Purchase Bill ' || bill.bill_number
           || CASE WHEN bill.supplier_name_snapshot <> '' THEN ' - ' || bill.supplier_name_snapshot ELSE '' END;

  IF bill.payment_mode = 'credit' THEN
    PERFORM public.ledger_post(p_business_id, 'liability', 'in', total, 'purchase_bill', bill.bill_number,
                               'purchase_bill', bill.id, label);
  ELSE
    -- Its own entries are gone: what is left is what its payments took out.
    paid_by_payments := -public.purchase_liability_left(p_business_id, bill.id);
    PERFORM public.ledger_post(p_business_id, bill.payment_mode, 'out', total - paid_by_payments, 'purchase_bill',
                               bill.bill_number, 'purchase_bill', bill.id, label);
    PERFORM public.ledger_post(p_business_id, 'liability', 'in', paid_by_payments, 'purchase_bill',
                               bill.bill_number, 'purchase_bill', bill.id, label);
  END IF;

  SELECT f.cgst, f.sgst, f.igst, f.vat INTO credit
    FROM public.purchase_tax_figures((SELECT array_agg(l ORDER BY l.id) FROM public.purchase_bill_lines l
                                       WHERE l.purchase_bill_id = bill.id)) AS f;
  PERFORM public.ledger_post(p_business_id, 'input_cgst_credit', 'in', credit.cgst, 'purchase_bill',
                             bill.bill_number, 'purchase_bill', bill.id, label);
  PERFORM public.ledger_post(p_business_id, 'input_sgst_credit', 'in', credit.sgst, 'purchase_bill',
                             bill.bill_number, 'purchase_bill', bill.id, label);
  PERFORM public.ledger_post(p_business_id, 'input_igst_credit', 'in', credit.igst, 'purchase_bill',
                             bill.bill_number, 'purchase_bill', bill.id, label);
  PERFORM public.ledger_post(p_business_id, 'input_vat_credit', 'in', credit.vat, 'purchase_bill',
                             bill.bill_number, 'purchase_bill', bill.id, label);
END
$$;

-- As in 0132: the credit taken as intra-state, now divided by the same rule (with its equal halves
-- the odd paisa goes to input SGST).
CREATE OR REPLACE FUNCTION public.create_expense(p_category text, p_amount numeric, p_source_account text, p_note text DEFAULT '',
                                      p_expense_type text DEFAULT 'non_gst_expense',
                                      p_amount_type text DEFAULT 'tax_exclusive', p_tax_rate numeric DEFAULT 0,
                                      p_claim_itc boolean DEFAULT false, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.expense_require_access(p_business_id);
  category text := btrim(coalesce(p_category, ''));
  source text := btrim(coalesce(p_source_account, ''));
  note text := btrim(coalesce(p_note, ''));
  expense_type text := coalesce(btrim(p_expense_type), 'non_gst_expense');
  amount_type text := coalesce(btrim(p_amount_type), 'tax_exclusive');
  claim boolean := coalesce(p_claim_itc, false);
  rate numeric := 0;
  base numeric;
  gst numeric := 0;
  paid numeric;
  expense public.expenses;
  credit numeric;
  half numeric;
BEGIN
  IF category = '' THEN
    RAISE EXCEPTION 'Please complete all required fields' USING ERRCODE = '22023';
  END IF;
  IF char_length(category) > 100 THEN
    RAISE EXCEPTION 'Category is too long (at most 100 characters)' USING ERRCODE = '22023';
  END IF;
  IF source NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Paid from must be cash or bank' USING ERRCODE = '22023';
  END IF;
  IF expense_type NOT IN ('gst_expense', 'non_gst_expense') THEN
    RAISE EXCEPTION 'Expense type must be gst_expense or non_gst_expense' USING ERRCODE = '22023';
  END IF;
  IF amount_type NOT IN ('tax_exclusive', 'tax_inclusive') THEN
    RAISE EXCEPTION 'Amount type must be tax_exclusive or tax_inclusive' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  IF p_amount IS NULL OR NOT (p_amount > 0 AND p_amount < 1e13) OR public.paise(p_amount) <= 0 THEN
    RAISE EXCEPTION 'Please enter a valid amount' USING ERRCODE = '22023';
  END IF;
  IF expense_type = 'gst_expense' THEN
    IF p_tax_rate IS NULL OR NOT (p_tax_rate > 0 AND p_tax_rate <= 100) THEN
      RAISE EXCEPTION 'Please enter a valid GST rate' USING ERRCODE = '22023';
    END IF;
    rate := p_tax_rate;
  ELSE
    claim := false;
  END IF;

  IF expense_type = 'gst_expense' THEN
    IF amount_type = 'tax_inclusive' THEN
      base := trim_scale(p_amount / (rate / 100 + 1));
      gst := p_amount - base;
      paid := p_amount;
    ELSE
      base := p_amount;
      gst := trim_scale(rate * base / 100);
      paid := base + gst;
    END IF;
  ELSE
    base := p_amount;
    paid := p_amount;
  END IF;

  INSERT INTO public.expenses (business_id, category, amount, expense_type, amount_type, base_amount, tax_rate,
                               tax_amount, input_tax_credit_amount, blocked_tax_amount, total_paid, source_account,
                               note, created_by_user_id)
  VALUES (p_business_id, category, CASE WHEN claim THEN base ELSE paid END, expense_type, amount_type, base, rate,
          gst, CASE WHEN claim THEN gst ELSE 0 END, CASE WHEN claim THEN 0 ELSE gst END, paid, source, note, uid)
  RETURNING * INTO expense;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_post(p_business_id, source, 'out', round(paid, 2), 'expense', category, 'expense', expense.id,
                             public.expense_label(expense));
  credit := public.tax_to_paisa(expense.input_tax_credit_amount);
  half := public.tax_cgst_share(credit, 1, 1);
  PERFORM public.ledger_post(p_business_id, 'input_cgst_credit', 'in', half, 'expense', category, 'expense',
                             expense.id, public.expense_label(expense));
  PERFORM public.ledger_post(p_business_id, 'input_sgst_credit', 'in', credit - half, 'expense', category, 'expense',
                             expense.id, public.expense_label(expense));
  RETURN jsonb_build_object('expense_id', expense.id, 'amount', expense.amount, 'base_amount', expense.base_amount,
                            'tax_amount', expense.tax_amount,
                            'input_tax_credit_amount', expense.input_tax_credit_amount,
                            'blocked_tax_amount', expense.blocked_tax_amount, 'total_paid', expense.total_paid);
END
$$;

REVOKE ALL ON FUNCTION public.purchase_tax_figures(public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
