-- Money to the paisa at the door: every amount a client sends is rounded once, where it enters
-- (round(x, 2), halves away from zero), and from then on stored, posted and compared as that one
-- value. A payment of 33.335 was stored as typed and posted as 33.34, so three payments of a
-- credit invoice of 100 (33.335 + 33.335 + 33.33) put 100.01 into cash while the receivable fell
-- by 100.00. An amount that rounds to nothing is refused where nothing is not allowed.
--
-- The ledger's own readers (ledger_amount: opening balances, manual entries, transfers, the
-- credit book) already took amounts to the paisa; they now keep two decimals, and so does every
-- posting, so a balance reads 1000.00 rather than 1000.0000000000000000.

-- A money amount of a JSON object: a number, never negative, below a million crore, to the paisa.
CREATE FUNCTION public.invoice_json_money(p_object jsonb, p_key text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(public.invoice_json_amount(p_object, p_key), 2)
$$;

-- As in 0160, answering the amount with two decimals.
CREATE OR REPLACE FUNCTION public.ledger_amount(p_amount numeric, p_allow_zero boolean DEFAULT false) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_amount IS NULL OR p_amount = 'NaN' OR NOT (p_amount >= 0 AND p_amount < 1e13) THEN
    RAISE EXCEPTION 'Please enter a valid amount' USING ERRCODE = '22023';
  END IF;
  IF round(p_amount, 2) = 0 AND NOT p_allow_zero THEN
    RAISE EXCEPTION 'Please enter a valid amount' USING ERRCODE = '22023';
  END IF;
  RETURN round(p_amount, 2);
END
$$;

-- A payment amount sent to pay_invoice or pay_purchase_bill, to the paisa; refused unless it is
-- a finite number of at least one paisa.
CREATE FUNCTION public.payment_amount(p_amount numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF p_amount IS NULL OR NOT (p_amount > '-Infinity' AND p_amount < 'Infinity') OR round(p_amount, 2) <= 0 THEN
    RAISE EXCEPTION 'Please enter a valid payment amount' USING ERRCODE = '22023';
  END IF;
  RETURN round(p_amount, 2);
END
$$;

-- As in 0111, the amount taken to the paisa, so that an entry, its running balance and the
-- account's balance carry two decimals (a posting of paise / 100 left sixteen).
CREATE OR REPLACE FUNCTION public.ledger_post(p_business_id uuid, p_account_type text, p_direction text,
                                              p_amount numeric, p_entry_source text, p_source_label text,
                                              p_reference_type text, p_reference_id bigint, p_note text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  direction text := p_direction;
  amount numeric := round(p_amount, 2);
  balance_after numeric;
  entry_id bigint;
BEGIN
  IF direction NOT IN ('in', 'out') THEN
    RAISE EXCEPTION 'Ledger direction must be in or out' USING ERRCODE = '22023';
  END IF;
  IF amount IS NULL OR amount = 0 THEN
    RETURN NULL;
  END IF;
  IF amount < 0 THEN
    amount := -amount;
    direction := CASE direction WHEN 'in' THEN 'out' ELSE 'in' END;
  END IF;
  UPDATE public.account_balances
     SET balance = round(balance + public.ledger_signed(direction, amount), 2)
   WHERE business_id = p_business_id AND account_type = p_account_type
  RETURNING balance INTO balance_after;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Invalid account type' USING ERRCODE = '22023';
  END IF;
  INSERT INTO public.account_ledger_entries (business_id, account_type, direction, amount, note, entry_source,
                                             source_label, reference_type, reference_id, running_balance,
                                             is_system_generated, can_edit_note, can_delete, created_by)
  VALUES (p_business_id, p_account_type, direction, amount, left(coalesce(p_note, ''), 1000),
          coalesce(p_entry_source, 'manual'), coalesce(p_source_label, ''), coalesce(p_reference_type, ''),
          p_reference_id, balance_after, true, true, false, auth.uid())
  RETURNING id INTO entry_id;
  RETURN entry_id;
END
$$;

-- What is stored already is whole paise (every posting was rounded); written with two decimals
-- it reads as it is. The entries keep their time of change.
UPDATE public.account_balances SET balance = round(balance, 2) WHERE scale(balance) > 2;
ALTER TABLE public.account_ledger_entries DISABLE TRIGGER account_ledger_entries_90_touch;
UPDATE public.account_ledger_entries SET amount = round(amount, 2), running_balance = round(running_balance, 2)
 WHERE scale(amount) > 2 OR scale(running_balance) > 2;
ALTER TABLE public.account_ledger_entries ENABLE TRIGGER account_ledger_entries_90_touch;

-- As in 0113, with the amount taken to the paisa before it is checked, stored and posted.
CREATE OR REPLACE FUNCTION public.pay_invoice(p_invoice_id bigint, p_amount numeric, p_payment_mode text DEFAULT 'cash',
                                              p_note text DEFAULT '', p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, NULL, NULL);
  stored public.invoices;
  amount numeric;
  mode text := coalesce(btrim(p_payment_mode), 'cash');
  note text := btrim(coalesce(p_note, ''));
  payment public.invoice_payments;
BEGIN
  SELECT * INTO stored FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  IF NOT public.invoice_may_collect(p_business_id, stored.id) THEN
    RAISE EXCEPTION 'You do not have permission to receive payments' USING ERRCODE = '42501';
  END IF;
  amount := public.payment_amount(p_amount);
  IF mode NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Payment mode must be cash or bank' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  IF public.paise(amount) > public.paise(stored.due_amount) THEN
    RAISE EXCEPTION 'Amount cannot be greater than due amount (%)', public.money_text(greatest(stored.due_amount, 0))
      USING ERRCODE = '22023';
  END IF;

  INSERT INTO public.invoice_payments (business_id, invoice_id, amount, payment_mode, note, collected_by_name,
                                       collected_by_user_id)
  VALUES (p_business_id, stored.id, amount, mode, note, public.invoice_actor_name(p_business_id), uid)
  RETURNING * INTO payment;
  stored := public.invoice_settle(stored, (SELECT sum(p.amount) FROM public.invoice_payments p
                                            WHERE p.invoice_id = stored.id));
  UPDATE public.invoices
     SET payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.invoice_post_payment(stored, payment);
  PERFORM public.invoice_payment_collected(payment);
  RETURN jsonb_build_object('invoice_id', stored.id, 'payment_id', payment.id, 'payment_status', stored.payment_status,
                            'paid_amount', stored.paid_amount, 'due_amount', stored.due_amount);
END
$$;

-- As in 0131, with the amount taken to the paisa before it is checked, stored and posted.
CREATE OR REPLACE FUNCTION public.pay_purchase_bill(p_bill_id bigint, p_amount numeric, p_payment_mode text DEFAULT 'cash',
                                                    p_note text DEFAULT '', p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to pay suppliers');
  stored public.purchase_bills;
  amount numeric;
  mode text := coalesce(btrim(p_payment_mode), 'cash');
  note text := btrim(coalesce(p_note, ''));
  payment public.purchase_bill_payments;
BEGIN
  SELECT * INTO stored FROM public.purchase_bills WHERE id = p_bill_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Purchase bill not found' USING ERRCODE = 'P0001';
  END IF;
  amount := public.payment_amount(p_amount);
  IF mode NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Payment mode must be cash or bank' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  IF public.paise(stored.due_amount) <= 0 THEN
    RAISE EXCEPTION 'This purchase bill is already fully paid' USING ERRCODE = '22023';
  END IF;
  IF public.paise(amount) > public.paise(stored.due_amount) THEN
    RAISE EXCEPTION 'Amount cannot be greater than due amount (%)', public.money_text(stored.due_amount)
      USING ERRCODE = '22023';
  END IF;

  INSERT INTO public.purchase_bill_payments (business_id, purchase_bill_id, amount, payment_mode, note, paid_by_user_id)
  VALUES (p_business_id, stored.id, amount, mode, note, uid)
  RETURNING * INTO payment;
  stored := public.purchase_settle(stored, (SELECT sum(p.amount) FROM public.purchase_bill_payments p
                                             WHERE p.purchase_bill_id = stored.id));
  UPDATE public.purchase_bills
     SET payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.purchase_post_payment(stored, payment);
  RETURN jsonb_build_object('bill_id', stored.id, 'payment_id', payment.id, 'payment_status', stored.payment_status,
                            'paid_amount', stored.paid_amount, 'due_amount', stored.due_amount);
END
$$;

-- As in 0131, with the header's money to the paisa: the grand total, the tax, the credit and the
-- blocked tax as sent, rounded; the subtotal, once it is checked against them as sent, is the
-- rounded grand total less the rounded tax, so the stored header adds up exactly.
CREATE OR REPLACE FUNCTION public.purchase_read_header(p_bill jsonb) RETURNS public.purchase_bills
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  header public.purchase_bills;
BEGIN
  IF jsonb_typeof(p_bill) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Purchase bill details must be one JSON object' USING ERRCODE = '22023';
  END IF;
  header.supplier_id := public.invoice_json_id(p_bill, 'supplier_id');
  header.supplier_name_snapshot := btrim(public.invoice_json_text(p_bill, 'supplier_name_snapshot', '', 500));
  IF header.supplier_name_snapshot = '' THEN
    RAISE EXCEPTION 'Supplier name is required' USING ERRCODE = '22023';
  END IF;
  header.supplier_phone_snapshot := btrim(public.invoice_json_text(p_bill, 'supplier_phone_snapshot', '', 100));
  header.supplier_address_snapshot := btrim(public.invoice_json_text(p_bill, 'supplier_address_snapshot', '', 2000));
  header.supplier_state_snapshot := btrim(public.invoice_json_text(p_bill, 'supplier_state_snapshot', '', 100));
  header.supplier_tax_id_snapshot := btrim(public.invoice_json_text(p_bill, 'supplier_tax_id_snapshot', '', 100));
  header.purchase_bill_type := public.invoice_json_choice(p_bill, 'purchase_bill_type', 'gst_purchase',
                                                          ARRAY['gst_purchase', 'non_gst_purchase'],
                                                          'Bill type must be gst_purchase or non_gst_purchase');
  header.payment_mode := public.invoice_json_choice(p_bill, 'payment_mode', 'cash', ARRAY['cash', 'bank', 'credit'],
                                                    'Payment mode must be cash, bank or credit');
  header.notes := btrim(public.invoice_json_text(p_bill, 'notes', '', 2000));
  IF NOT public.purchase_same_amount(public.invoice_json_amount(p_bill, 'subtotal'),
                                     public.invoice_json_amount(p_bill, 'grand_total')
                                     - public.invoice_json_amount(p_bill, 'tax_amount')) THEN
    RAISE EXCEPTION 'The totals do not match the lines of the purchase bill' USING ERRCODE = '22023';
  END IF;
  header.tax_amount := public.invoice_json_money(p_bill, 'tax_amount');
  header.input_tax_credit_amount := public.invoice_json_money(p_bill, 'input_tax_credit_amount');
  header.blocked_tax_amount := public.invoice_json_money(p_bill, 'blocked_tax_amount');
  header.grand_total := public.invoice_json_money(p_bill, 'grand_total');
  header.subtotal := header.grand_total - header.tax_amount;
  RETURN header;
END
$$;

-- As in 0211, with every figure to the paisa: the amount as it enters, the tax rounded once,
-- the taxable value and what was paid made up of those two, so that what is stored is what the
-- cash or bank and the input tax accounts receive.
CREATE OR REPLACE FUNCTION public.create_expense(p_category text, p_amount numeric, p_source_account text,
                                                 p_note text DEFAULT '', p_expense_type text DEFAULT 'non_gst_expense',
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
  amount numeric;
  base numeric;
  gst numeric := 0;
  paid numeric;
  expense public.expenses;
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
  amount := public.ledger_amount(p_amount);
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
      gst := public.tax_to_paisa(amount - amount / (rate / 100 + 1));
      paid := amount;
      base := paid - gst;
    ELSE
      base := amount;
      gst := public.tax_to_paisa(rate * base / 100);
      paid := base + gst;
    END IF;
  ELSE
    base := amount;
    paid := amount;
  END IF;

  INSERT INTO public.expenses (business_id, category, amount, expense_type, amount_type, base_amount, tax_rate,
                               tax_amount, input_tax_credit_amount, blocked_tax_amount, total_paid, source_account,
                               note, created_by_user_id)
  VALUES (p_business_id, category, CASE WHEN claim THEN base ELSE paid END, expense_type, amount_type, base, rate,
          gst, CASE WHEN claim THEN gst ELSE 0 END, CASE WHEN claim THEN 0 ELSE gst END, paid, source, note, uid)
  RETURNING * INTO expense;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_post(p_business_id, source, 'out', paid, 'expense', category, 'expense', expense.id,
                             public.expense_label(expense));
  half := public.tax_cgst_share(expense.input_tax_credit_amount, 1, 1);
  PERFORM public.ledger_post(p_business_id, 'input_cgst_credit', 'in', half, 'expense', category, 'expense',
                             expense.id, public.expense_label(expense));
  PERFORM public.ledger_post(p_business_id, 'input_sgst_credit', 'in', expense.input_tax_credit_amount - half,
                             'expense', category, 'expense', expense.id, public.expense_label(expense));
  RETURN jsonb_build_object('expense_id', expense.id, 'amount', expense.amount, 'base_amount', expense.base_amount,
                            'tax_amount', expense.tax_amount,
                            'input_tax_credit_amount', expense.input_tax_credit_amount,
                            'blocked_tax_amount', expense.blocked_tax_amount, 'total_paid', expense.total_paid);
END
$$;

REVOKE ALL ON FUNCTION public.invoice_json_money(jsonb, text), public.payment_amount(numeric)
  FROM PUBLIC, anon, authenticated;
