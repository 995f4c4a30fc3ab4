-- Expenses.

-- The expense functions the application calls over the REST interface: create_expense and
-- delete_expense. Expenses are the owner's and "full_control" members'. Each function runs with
-- its owner's rights, checks the caller against the business named by "p_business_id", and does
-- all of its work in its one transaction or none of it.
--
-- The amounts are worked out exactly as the add-expense screen previews them:
--   a GST expense with an amount and a rate above 0:
--     tax inclusive: base = amount / (rate / 100 + 1), GST = amount - base, paid = amount
--     tax exclusive: base = amount, GST = rate x base / 100, paid = base + GST
--     P&L expense ("amount") = base when the credit is claimed, else what was paid;
--   anything else: base = paid = P&L expense = the amount, no GST.
-- The claimed GST is input tax credit, the rest blocked tax.
--
-- Postings (reference "expense", the expense's id): what was paid goes out of cash or the bank
-- (in paise). An expense does not know where its supplier is, and most running costs (rent,
-- wages, power, local transport) are bought within the state, so the credit claimed is taken
-- as intra-state: half into input CGST, the rest into input SGST (halves are rounded to the
-- paisa, CGST first, so the two add up to the credit). Blocked tax is posted to no account.
CREATE OR REPLACE FUNCTION public.expense_require_access(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN public.invoice_require_access(p_business_id, 'full_control', 'You do not have permission to manage expenses');
END
$$;

-- A posting label: "Expense - Rent", with the note when there is one.
CREATE OR REPLACE FUNCTION public.expense_label(p_expense public.expenses) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT left('Expense - ' || p_expense.category
              || CASE WHEN btrim(p_expense.note) <> '' THEN ' (' || btrim(p_expense.note) || ')' ELSE '' END, 1000)
$$;

-- What create_expense answers for a stored expense.
CREATE OR REPLACE FUNCTION public.expense_answer(p_expense public.expenses) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT jsonb_build_object('expense_id', p_expense.id, 'amount', p_expense.amount,
                            'base_amount', p_expense.base_amount, 'tax_amount', p_expense.tax_amount,
                            'input_tax_credit_amount', p_expense.input_tax_credit_amount,
                            'blocked_tax_amount', p_expense.blocked_tax_amount, 'total_paid', p_expense.total_paid)
$$;

-- Records an expense and posts it, with every figure to the paisa: the amount as it enters, the
-- tax rounded once (the credit taken as intra-state, its equal halves leaving the odd paisa to
-- input SGST), the taxable value and what was paid made up of those two, so that what is stored
-- is what the cash or bank and the input tax accounts receive. "p_request_id" is the id the client
-- gave this attempt: sent again under it, the answer is the expense the first send recorded.
CREATE OR REPLACE FUNCTION public.create_expense(p_category text, p_amount numeric, p_source_account text,
                                                 p_note text DEFAULT '', p_expense_type text DEFAULT 'non_gst_expense',
                                                 p_amount_type text DEFAULT 'tax_exclusive', p_tax_rate numeric DEFAULT 0,
                                                 p_claim_itc boolean DEFAULT false, p_business_id uuid DEFAULT NULL,
                                                 p_request_id uuid DEFAULT NULL)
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
  -- An attempt sent again, its answer lost on the way back: the expense it recorded, answered
  -- as then. An attempt still running holds its id until it ends, so the same one sent beside
  -- it waits and then finds it. Only the member who recorded it finds it; another is refused.
  IF p_request_id IS NOT NULL THEN
    PERFORM pg_advisory_xact_lock(hashtextextended('expense request ' || p_request_id::text, 0));
    SELECT * INTO expense FROM public.expenses e
     WHERE e.business_id = p_business_id AND e.request_id = p_request_id;
    IF FOUND THEN
      PERFORM public.attempt_require_own(expense.created_by_user_id);
      RETURN public.expense_answer(expense);
    END IF;
  END IF;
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
                               note, created_by_user_id, request_id)
  VALUES (p_business_id, category, CASE WHEN claim THEN base ELSE paid END, expense_type, amount_type, base, rate,
          gst, CASE WHEN claim THEN gst ELSE 0 END, CASE WHEN claim THEN 0 ELSE gst END, paid, source, note, uid,
          p_request_id)
  RETURNING * INTO expense;

  PERFORM public.ledger_lock_balances(p_business_id);
  half := public.tax_cgst_share(expense.input_tax_credit_amount, 1, 1);
  PERFORM public.ledger_post_all(p_business_id, ARRAY[source, 'input_cgst_credit', 'input_sgst_credit'],
                                 ARRAY['out', 'in', 'in'], ARRAY[paid, half, expense.input_tax_credit_amount - half],
                                 'expense', category, 'expense', expense.id, public.expense_label(expense));
  RETURN public.expense_answer(expense);
END
$$;

-- Deletes an expense: what it paid goes back to its account and its credit comes off the input
-- tax accounts (later running balances follow). Answers {"expense_id", "deleted": true}.
CREATE OR REPLACE FUNCTION public.delete_expense(p_expense_id bigint, p_business_id uuid DEFAULT NULL,
                                          p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.expenses;
  earlier jsonb;
BEGIN
  PERFORM public.expense_require_access(p_business_id);
  earlier := public.attempt_answer(p_business_id, p_request_id, 'delete_expense');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  stored := public.business_row_locked(NULL::public.expenses, p_business_id, p_expense_id, 'Expense not found');
  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_remove(p_business_id, 'expense', ARRAY[stored.id]);
  DELETE FROM public.expenses WHERE id = stored.id;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'delete_expense',
                                 jsonb_build_object('expense_id', stored.id, 'deleted', true));
END
$$;

REVOKE ALL ON FUNCTION public.expense_answer(public.expenses) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.expense_label(public.expenses) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.expense_require_access(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_expense(text, numeric, text, text, text, text, numeric, boolean, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_expense(bigint, uuid, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_expense(text, numeric, text, text, text, text, numeric, boolean, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_expense(bigint, uuid, uuid) TO authenticated;

CREATE OR REPLACE TRIGGER expenses_05_business_row BEFORE INSERT OR UPDATE ON public.expenses
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER expenses_90_touch BEFORE UPDATE ON public.expenses
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

DROP POLICY IF EXISTS expenses_read ON public.expenses;
CREATE POLICY expenses_read ON public.expenses FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control')));
