-- The invoice functions the application calls over the REST interface: create_invoice,
-- update_invoice, delete_invoice and pay_invoice. Each runs with its owner's rights, checks the
-- caller against the business named by "p_business_id" (an active membership, and the permission
-- key the action needs: the owner and "full_control" members hold every key), and finds every
-- row it touches inside that business. Each does all of its work in its one transaction, or,
-- when it refuses, none of it.
--
-- Locking order, shared with the stock functions (0042) and the ledger (0111): the invoice row,
-- then items in ascending id with their batches, then the business profile (numbering), then the
-- business's balance rows. Numbers and postings are taken last: the rows every invoice of the
-- business waits for are held only for the writing at the end.
--
-- Money: amounts are kept as sent; comparisons of money with money are made in whole paise, so
-- that a due of 30.299999999999997 (three times 10.10) takes the 30.30 the screens show for it.
-- Ledger entries are posted in paise, so the receivable of a settled invoice comes back to
-- exactly nothing.

-- The caller, refused unless signed in, in the business, and holding `p_permission`.
CREATE FUNCTION public.invoice_require_access(p_business_id uuid, p_permission text, p_refusal text) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.require_user();
BEGIN
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  IF NOT public.is_business_member(p_business_id) THEN
    RAISE EXCEPTION 'You do not have access to this business' USING ERRCODE = '42501';
  END IF;
  IF p_permission IS NOT NULL AND NOT public.has_business_permission(p_business_id, p_permission) THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '42501';
  END IF;
  RETURN uid;
END
$$;

-- The name the documents show for the caller: a member's name, "" for the owner.
CREATE FUNCTION public.invoice_actor_name(p_business_id uuid) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce((SELECT btrim(m.member_name) FROM public.business_memberships m
                    WHERE m.business_id = p_business_id AND m.user_id = auth.uid()
                      AND m.status = 'active' AND m.role = 'member'), '')
$$;

-- Whether the invoice is assigned to the member for collection. Assignments arrive with the
-- collection functions, which replace this; until then nothing is assigned.
CREATE FUNCTION public.invoice_assigned_for_collection(p_business_id uuid, p_invoice_id bigint, p_member uuid)
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT false
$$;

-- Who may record a payment: the owner and "full_control" members; members who receive
-- payments, when they may see every unpaid invoice or the invoice is assigned to them.
CREATE FUNCTION public.invoice_may_collect(p_business_id uuid, p_invoice_id bigint) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.has_business_permission(p_business_id, 'full_control')
      OR EXISTS (SELECT 1 FROM public.business_memberships m
                  WHERE m.business_id = p_business_id AND m.user_id = auth.uid() AND m.status = 'active'
                    AND 'receive_payment' = ANY (m.permissions)
                    AND ('view_all_unpaid_invoices' = ANY (m.permissions)
                         OR public.invoice_assigned_for_collection(p_business_id, p_invoice_id, auth.uid())))
$$;

-- A payment a member took becomes that member's pending receipt until the owner takes the money
-- over. The collection tables and functions replace this; until then it keeps nothing more than
-- the payment row itself (who collected it).
CREATE FUNCTION public.invoice_payment_collected(p_payment public.invoice_payments) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN;
END
$$;

-- Readers of the JSON that the application sends. A key that is missing or null gives the
-- default; a value of the wrong kind is refused with the key's name.
CREATE FUNCTION public.invoice_json_text(p_object jsonb, p_key text, p_default text, p_max_length integer)
RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value text;
BEGIN
  CASE jsonb_typeof(p_object -> p_key)
    WHEN 'string' THEN value := p_object ->> p_key;
    WHEN 'number', 'boolean' THEN value := (p_object -> p_key)::text;
    WHEN 'object', 'array' THEN RAISE EXCEPTION '"%" must be a text', p_key USING ERRCODE = '22023';
    ELSE RETURN p_default;
  END CASE;
  IF char_length(value) > p_max_length THEN
    RAISE EXCEPTION '"%" is too long (at most % characters)', p_key, p_max_length USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- An amount or a quantity: a JSON number, never negative, below a million crore.
CREATE FUNCTION public.invoice_json_amount(p_object jsonb, p_key text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric;
BEGIN
  IF p_object -> p_key IS NULL OR jsonb_typeof(p_object -> p_key) = 'null' THEN
    RETURN 0;
  END IF;
  IF jsonb_typeof(p_object -> p_key) <> 'number' THEN
    RAISE EXCEPTION '"%" must be a number', p_key USING ERRCODE = '22023';
  END IF;
  value := (p_object ->> p_key)::numeric;
  IF value < 0 THEN
    RAISE EXCEPTION '"%" cannot be negative', p_key USING ERRCODE = '22023';
  END IF;
  IF value >= 1e13 THEN
    RAISE EXCEPTION '"%" is too large', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

CREATE FUNCTION public.invoice_json_id(p_object jsonb, p_key text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric;
BEGIN
  IF p_object -> p_key IS NULL OR jsonb_typeof(p_object -> p_key) = 'null' THEN
    RETURN NULL;
  END IF;
  IF jsonb_typeof(p_object -> p_key) <> 'number' THEN
    RAISE EXCEPTION '"%" must be a whole number', p_key USING ERRCODE = '22023';
  END IF;
  value := (p_object ->> p_key)::numeric;
  IF value <> trunc(value) OR value < 1 OR value > 9223372036854775807 THEN
    RAISE EXCEPTION '"%" must be a whole number', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value::bigint;
END
$$;

-- One of a few words; missing or null gives the default.
CREATE FUNCTION public.invoice_json_choice(p_object jsonb, p_key text, p_default text, p_choices text[],
                                           p_refusal text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value text := public.invoice_json_text(p_object, p_key, p_default, 100);
BEGIN
  IF NOT value = ANY (p_choices) THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- The header fields of "p_invoice" that the application decides. Number, times, status, paid
-- and due amounts, costs and the creator are the database's and never read from it.
CREATE FUNCTION public.invoice_read_header(p_invoice jsonb) RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  header public.invoices;
  due_text text;
BEGIN
  IF jsonb_typeof(p_invoice) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Invoice details must be one JSON object' USING ERRCODE = '22023';
  END IF;
  header.customer_id := public.invoice_json_id(p_invoice, 'customer_id');
  header.customer_name := btrim(public.invoice_json_text(p_invoice, 'customer_name', '', 500));
  header.customer_phone := btrim(public.invoice_json_text(p_invoice, 'customer_phone', '', 100));
  header.customer_address := btrim(public.invoice_json_text(p_invoice, 'customer_address', '', 2000));
  header.customer_state := btrim(public.invoice_json_text(p_invoice, 'customer_state', '', 100));
  header.customer_tax_id := btrim(public.invoice_json_text(p_invoice, 'customer_tax_id', '', 100));
  due_text := btrim(public.invoice_json_text(p_invoice, 'due_date', '', 10));
  IF due_text <> '' THEN
    IF due_text !~ '^\d{4}-\d{2}-\d{2}$' THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END IF;
    BEGIN
      header.due_date := to_date(due_text, 'YYYY-MM-DD');
    EXCEPTION WHEN others THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END;
    IF to_char(header.due_date, 'YYYY-MM-DD') <> due_text THEN
      RAISE EXCEPTION 'Due date must be a date written as yyyy-MM-dd' USING ERRCODE = '22023';
    END IF;
  END IF;
  header.payment_mode := public.invoice_json_choice(p_invoice, 'payment_mode', 'cash', ARRAY['cash', 'bank', 'credit'],
                                                    'Payment mode must be cash, bank or credit');
  header.invoice_type := public.invoice_json_choice(p_invoice, 'invoice_type', 'gst_invoice',
                                                    ARRAY['gst_invoice', 'non_gst_invoice'],
                                                    'Invoice type must be gst_invoice or non_gst_invoice');
  header.subtotal := public.invoice_json_amount(p_invoice, 'subtotal');
  header.tax_amount := public.invoice_json_amount(p_invoice, 'tax_amount');
  header.grand_total := public.invoice_json_amount(p_invoice, 'grand_total');
  RETURN header;
END
$$;

-- The lines of "p_lines", in order, as rows not yet stored (no id, invoice or cost).
CREATE FUNCTION public.invoice_read_lines(p_lines jsonb) RETURNS public.invoice_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  entry jsonb;
  line public.invoice_lines;
  lines public.invoice_lines[] := '{}';
BEGIN
  IF jsonb_typeof(p_lines) IS DISTINCT FROM 'array' OR jsonb_array_length(p_lines) = 0 THEN
    RAISE EXCEPTION 'Please add at least one item' USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_lines) > 1000 THEN
    RAISE EXCEPTION 'An invoice has at most 1000 lines' USING ERRCODE = '22023';
  END IF;
  FOR entry IN SELECT value FROM jsonb_array_elements(p_lines) LOOP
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
    line.sell_price_snapshot := public.invoice_json_amount(entry, 'sell_price_snapshot');
    line.quantity := public.invoice_json_amount(entry, 'quantity');
    IF line.quantity <= 0 THEN
      RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
    END IF;
    line.line_total := public.invoice_json_amount(entry, 'line_total');
    lines := lines || line;
  END LOOP;
  RETURN lines;
END
$$;

-- The taxable value of a stored line: its tax-inclusive total without the tax.
CREATE FUNCTION public.invoice_line_taxable(p_line public.invoice_lines) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_line.tax_total_rate_snapshot > 0 AND p_line.tax_category_snapshot <> ''
              THEN p_line.line_total / (p_line.tax_total_rate_snapshot / 100 + 1)
              ELSE p_line.line_total END
$$;

-- A quantity as people write it: 3, 2.5 (no trailing zeros).
CREATE FUNCTION public.invoice_quantity_text(p_quantity numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale(p_quantity)::text
$$;

-- Locks the given items of the business in ascending id; refuses an id the business does not
-- have. Ids may repeat and may be null.
CREATE FUNCTION public.invoice_lock_items(p_business_id uuid, p_item_ids bigint[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  wanted bigint;
BEGIN
  FOR wanted IN SELECT DISTINCT x FROM unnest(p_item_ids) AS x WHERE x IS NOT NULL ORDER BY x LOOP
    PERFORM public.lock_item_for_stock(p_business_id, wanted);
  END LOOP;
END
$$;

-- Refuses, naming the item, when the open batches hold less than the lines ask of it.
CREATE FUNCTION public.invoice_check_stock(p_business_id uuid, p_lines public.invoice_lines[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  wanted record;
BEGIN
  FOR wanted IN
    SELECT l.item_id, sum(l.quantity) AS requested, i.name,
           (SELECT coalesce(sum(b.remaining_quantity), 0) FROM public.stock_batches b
             WHERE b.item_id = l.item_id AND b.business_id = p_business_id AND b.remaining_quantity > 0) AS available
      FROM unnest(p_lines) AS l
      JOIN public.items i ON i.id = l.item_id AND i.business_id = p_business_id
     WHERE l.item_id IS NOT NULL
     GROUP BY l.item_id, i.name
     ORDER BY l.item_id
  LOOP
    IF wanted.available < wanted.requested THEN
      RAISE EXCEPTION 'Insufficient stock for % (available %, requested %)', wanted.name,
        public.invoice_quantity_text(wanted.available), public.invoice_quantity_text(wanted.requested)
        USING ERRCODE = 'P0001';
    END IF;
  END LOOP;
END
$$;

-- What a line took from one batch, before the line is stored: the line's place in the invoice,
-- the batch, how much and at what unit cost.
CREATE TYPE public.invoice_stock_take AS (line_no integer, item_id bigint, batch_id bigint, quantity numeric,
                                          unit_cost numeric);

-- Takes each line's stock, oldest batch first. The items are locked and their stock checked.
CREATE FUNCTION public.invoice_take_stock(p_business_id uuid, p_lines public.invoice_lines[])
RETURNS public.invoice_stock_take[]
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  takes public.invoice_stock_take[] := '{}';
  n integer;
BEGIN
  FOR n IN 1 .. cardinality(p_lines) LOOP
    CONTINUE WHEN p_lines[n].item_id IS NULL;
    takes := takes || ARRAY(
      SELECT ROW(n, p_lines[n].item_id, c.batch_id, c.taken_quantity, c.unit_cost)::public.invoice_stock_take
        FROM public.consume_stock_fifo(p_business_id, p_lines[n].item_id, p_lines[n].quantity) AS c);
  END LOOP;
  RETURN takes;
END
$$;

-- Each line's cost (what its stock cost) and profit (its taxable value less that cost).
CREATE FUNCTION public.invoice_cost_lines(p_lines public.invoice_lines[], p_takes public.invoice_stock_take[])
RETURNS public.invoice_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  costed public.invoice_lines[] := p_lines;
  n integer;
BEGIN
  FOR n IN 1 .. cardinality(costed) LOOP
    costed[n].cost_total := coalesce((SELECT sum(t.quantity * t.unit_cost) FROM unnest(p_takes) AS t
                                             WHERE t.line_no = n), 0);
    costed[n].profit_amount := trim_scale(public.invoice_line_taxable(costed[n]) - costed[n].cost_total);
  END LOOP;
  RETURN costed;
END
$$;

-- Stores the costed lines of the invoice in order, with the batches each took.
CREATE FUNCTION public.invoice_store_lines(p_business_id uuid, p_invoice_id bigint, p_lines public.invoice_lines[],
                                           p_takes public.invoice_stock_take[]) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  line public.invoice_lines;
  n integer;
  line_id bigint;
BEGIN
  FOR n IN 1 .. cardinality(p_lines) LOOP
    line := p_lines[n];
    INSERT INTO public.invoice_lines (business_id, invoice_id, item_id, item_name_snapshot, sku_snapshot,
                                      hsn_code_snapshot, unit_of_measure_snapshot, tax_label_snapshot,
                                      tax_category_snapshot, tax_total_rate_snapshot, cgst_rate_snapshot,
                                      sgst_rate_snapshot, igst_rate_snapshot, vat_rate_snapshot, pricing_mode_snapshot,
                                      sell_price_snapshot, quantity, line_total, cost_total, profit_amount)
    VALUES (p_business_id, p_invoice_id, line.item_id, line.item_name_snapshot, line.sku_snapshot,
            line.hsn_code_snapshot, line.unit_of_measure_snapshot, line.tax_label_snapshot,
            line.tax_category_snapshot, line.tax_total_rate_snapshot, line.cgst_rate_snapshot,
            line.sgst_rate_snapshot, line.igst_rate_snapshot, line.vat_rate_snapshot, line.pricing_mode_snapshot,
            line.sell_price_snapshot, line.quantity, line.line_total, line.cost_total, line.profit_amount)
    RETURNING id INTO line_id;
    INSERT INTO public.invoice_line_batches (business_id, invoice_id, invoice_line_id, item_id, batch_id, quantity,
                                             unit_cost)
    SELECT p_business_id, p_invoice_id, line_id, t.item_id, t.batch_id, t.quantity, t.unit_cost
      FROM unnest(p_takes) AS t WHERE t.line_no = n;
  END LOOP;
END
$$;

-- Puts back into their batches what the invoice's lines took, and removes the lines. The items
-- are locked.
CREATE FUNCTION public.invoice_release_lines(p_business_id uuid, p_invoice_id bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  returned record;
  item bigint;
BEGIN
  FOR returned IN
    SELECT t.batch_id, sum(t.quantity) AS quantity FROM public.invoice_line_batches t
     WHERE t.invoice_id = p_invoice_id AND t.business_id = p_business_id
     GROUP BY t.batch_id ORDER BY t.batch_id
  LOOP
    UPDATE public.stock_batches SET remaining_quantity = remaining_quantity + returned.quantity
     WHERE id = returned.batch_id;
  END LOOP;
  FOR item IN
    SELECT DISTINCT t.item_id FROM public.invoice_line_batches t
     WHERE t.invoice_id = p_invoice_id AND t.business_id = p_business_id ORDER BY 1
  LOOP
    PERFORM public.sync_item_stock(item);
  END LOOP;
  DELETE FROM public.invoice_lines WHERE invoice_id = p_invoice_id AND business_id = p_business_id;
END
$$;

-- Paid, due and status from the grand total, the payment mode and the amount received: a cash or
-- bank invoice is paid in full; a credit invoice is paid as far as what was received goes, and
-- paid in full once nothing is due in whole paise.
CREATE FUNCTION public.invoice_settle(p_invoice public.invoices, p_received numeric) RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  settled public.invoices := p_invoice;
BEGIN
  IF settled.payment_mode <> 'credit' OR public.paise(settled.grand_total - p_received) <= 0 THEN
    settled.paid_amount := settled.grand_total;
    settled.due_amount := 0;
    settled.payment_status := 'paid';
  ELSE
    settled.paid_amount := p_received;
    settled.due_amount := settled.grand_total - p_received;
    settled.payment_status := CASE WHEN public.paise(p_received) > 0 THEN 'partial' ELSE 'unpaid' END;
  END IF;
  RETURN settled;
END
$$;

-- The total cost and profit of costed lines.
CREATE FUNCTION public.invoice_totals(p_invoice public.invoices, p_lines public.invoice_lines[]) RETURNS public.invoices
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  totalled public.invoices := p_invoice;
BEGIN
  SELECT sum(l.cost_total), trim_scale(sum(l.profit_amount)) INTO totalled.total_cost, totalled.total_profit
    FROM unnest(p_lines) AS l;
  RETURN totalled;
END
$$;

-- What is left of the invoice's receivable: its own entries and its payments', as posted.
CREATE FUNCTION public.invoice_receivable_left(p_business_id uuid, p_invoice_id bigint) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(sum(public.ledger_signed(e.direction, e.amount)), 0)
    FROM public.account_ledger_entries e
   WHERE e.business_id = p_business_id AND e.account_type = 'receivable'
     AND ((e.reference_type = 'invoice' AND e.reference_id = p_invoice_id)
          OR (e.reference_type = 'invoice_payment'
              AND e.reference_id IN (SELECT p.id FROM public.invoice_payments p WHERE p.invoice_id = p_invoice_id)))
$$;

-- The invoice's own postings, made afresh from what is stored: the sale into cash, the bank or
-- the receivable, and the output tax of its lines. Payments post their own entries; an invoice
-- that is paid in full at once (cash or bank) takes into the receivable what its earlier
-- payments took out of it, so the receivable of the invoice stays at what is due. The caller
-- holds the balance rows.
CREATE FUNCTION public.invoice_post(p_business_id uuid, p_invoice_id bigint) RETURNS void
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

  SELECT round(coalesce(sum(CASE WHEN l.tax_category_snapshot = 'gst'
                                 THEN public.invoice_line_taxable(l) * l.cgst_rate_snapshot / 100 END), 0), 2) AS cgst,
         round(coalesce(sum(CASE WHEN l.tax_category_snapshot = 'gst'
                                 THEN public.invoice_line_taxable(l) * l.sgst_rate_snapshot / 100 END), 0), 2) AS sgst,
         round(coalesce(sum(CASE WHEN l.tax_category_snapshot = 'gst'
                                 THEN public.invoice_line_taxable(l) * l.igst_rate_snapshot / 100 END), 0), 2) AS igst,
         round(coalesce(sum(CASE WHEN l.tax_category_snapshot = 'vat'
                                 THEN public.invoice_line_taxable(l) * l.vat_rate_snapshot / 100 END), 0), 2) AS vat
    INTO taxes
    FROM public.invoice_lines l
   WHERE l.invoice_id = invoice.id AND l.tax_total_rate_snapshot > 0;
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

-- A payment's postings: the amount into cash or the bank, and out of the receivable. The payment
-- that settles the invoice takes out all that is left of the invoice's receivable. The caller
-- holds the balance rows.
CREATE FUNCTION public.invoice_post_payment(p_invoice public.invoices, p_payment public.invoice_payments)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  label text := coalesce(nullif(btrim(p_payment.note), ''), 'Payment received for invoice ' || p_invoice.invoice_number);
  taken numeric;
BEGIN
  PERFORM public.ledger_post(p_invoice.business_id, p_payment.payment_mode, 'in', round(p_payment.amount, 2),
                             'invoice_payment', p_invoice.invoice_number, 'invoice_payment', p_payment.id, label);
  IF p_invoice.payment_status = 'paid' THEN
    taken := public.invoice_receivable_left(p_invoice.business_id, p_invoice.id);
  ELSE
    taken := round(p_payment.amount, 2);
  END IF;
  PERFORM public.ledger_post(p_invoice.business_id, 'receivable', 'out', taken, 'invoice_payment',
                             p_invoice.invoice_number, 'invoice_payment', p_payment.id, label);
END
$$;

-- The lines' totals must add up to the grand total (to the paisa); the application sums the same
-- unrounded line totals.
CREATE FUNCTION public.invoice_check_total(p_header public.invoices, p_lines public.invoice_lines[]) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF abs(p_header.grand_total - (SELECT sum(l.line_total) FROM unnest(p_lines) AS l)) * 100 >= 1 THEN
    RAISE EXCEPTION 'The grand total does not match the lines of the invoice' USING ERRCODE = '22023';
  END IF;
END
$$;

CREATE FUNCTION public.invoice_answer(p_invoice public.invoices) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT jsonb_build_object('invoice_id', p_invoice.id, 'invoice_number', p_invoice.invoice_number,
                            'payment_status', p_invoice.payment_status, 'paid_amount', p_invoice.paid_amount,
                            'due_amount', p_invoice.due_amount, 'grand_total', p_invoice.grand_total,
                            'total_cost', p_invoice.total_cost, 'total_profit', p_invoice.total_profit,
                            'created_at', p_invoice.created_at)
$$;

-- A new invoice: the next number of its series, the lines with their stock taken, the amount
-- collected at once on a credit invoice ("initial_paid_amount", into "initial_payment_mode"),
-- and the postings. Answers {"invoice_id", "invoice_number", "payment_status", "paid_amount",
-- "due_amount", ...}.
CREATE FUNCTION public.create_invoice(p_invoice jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL) RETURNS jsonb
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
  IF header.payment_mode = 'credit' THEN
    IF jsonb_typeof(p_invoice -> 'initial_paid_amount') = 'number' AND (p_invoice ->> 'initial_paid_amount')::numeric < 0 THEN
      RAISE EXCEPTION 'Collected amount cannot be negative' USING ERRCODE = '22023';
    END IF;
    initial_amount := public.invoice_json_amount(p_invoice, 'initial_paid_amount');
    IF public.paise(initial_amount) > public.paise(header.grand_total) THEN
      RAISE EXCEPTION 'Collected amount cannot be greater than grand total' USING ERRCODE = '22023';
    END IF;
    IF public.paise(initial_amount) <= 0 THEN
      initial_amount := 0;   -- less than half a paisa is nothing collected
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
  IF public.paise(initial_amount) > 0 THEN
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

-- Rewrites an invoice: the stock its old lines took goes back to its batches, the new lines take
-- theirs, and the postings are made afresh; payments received stay. The number stays, unless the
-- invoice changes between tax invoice and bill of supply, which takes the next number of the
-- other series (the answer's "invoice_number" says which). A grand total below what was already
-- received is refused.
CREATE FUNCTION public.update_invoice(p_invoice_id bigint, p_invoice jsonb, p_lines jsonb,
                                      p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.invoices := NULL;
  lines public.invoice_lines[];
  stored public.invoices;
  received numeric;
  takes public.invoice_stock_take[];
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to edit invoices');
  header := public.invoice_read_header(p_invoice);
  lines := public.invoice_read_lines(p_lines);
  PERFORM public.invoice_check_total(header, lines);

  SELECT * INTO stored FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  SELECT coalesce(sum(amount), 0) INTO received FROM public.invoice_payments WHERE invoice_id = stored.id;
  IF public.paise(received) > public.paise(header.grand_total) THEN
    RAISE EXCEPTION 'Edited grand total cannot be less than already received amount (%).', public.money_text(received)
      USING ERRCODE = '22023';
  END IF;

  PERFORM public.invoice_lock_items(p_business_id,
    ARRAY(SELECT l.item_id FROM unnest(lines) AS l
          UNION SELECT i.id FROM public.invoice_lines o JOIN public.items i ON i.id = o.item_id
                 WHERE o.invoice_id = stored.id AND i.business_id = p_business_id));
  PERFORM public.invoice_release_lines(p_business_id, stored.id);
  PERFORM public.invoice_check_stock(p_business_id, lines);
  takes := public.invoice_take_stock(p_business_id, lines);
  lines := public.invoice_cost_lines(lines, takes);
  IF header.invoice_type <> stored.invoice_type THEN
    stored.invoice_number := public.issue_invoice_number(p_business_id, header.invoice_type);
  END IF;

  stored.customer_id := header.customer_id;
  stored.customer_name := header.customer_name;
  stored.customer_phone := header.customer_phone;
  stored.customer_address := header.customer_address;
  stored.customer_state := header.customer_state;
  stored.customer_tax_id := header.customer_tax_id;
  stored.due_date := header.due_date;
  stored.payment_mode := header.payment_mode;
  stored.invoice_type := header.invoice_type;
  stored.subtotal := header.subtotal;
  stored.tax_amount := header.tax_amount;
  stored.grand_total := header.grand_total;
  stored := public.invoice_settle(public.invoice_totals(stored, lines), received);
  UPDATE public.invoices
     SET invoice_number = stored.invoice_number, customer_id = stored.customer_id,
         customer_name = stored.customer_name, customer_phone = stored.customer_phone,
         customer_address = stored.customer_address, customer_state = stored.customer_state,
         customer_tax_id = stored.customer_tax_id, due_date = stored.due_date, payment_mode = stored.payment_mode,
         invoice_type = stored.invoice_type, subtotal = stored.subtotal, tax_amount = stored.tax_amount,
         grand_total = stored.grand_total, total_cost = stored.total_cost, total_profit = stored.total_profit,
         payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;
  PERFORM public.invoice_store_lines(p_business_id, stored.id, lines, takes);

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.invoice_post(p_business_id, stored.id);
  RETURN public.invoice_answer(stored);
END
$$;

-- Deletes an invoice and undoes all it did: its stock goes back to the batches it came from, its
-- and its payments' ledger entries go (later running balances follow), and its lines and
-- payments go with it. Answers {"invoice_id", "deleted": true}.
CREATE FUNCTION public.delete_invoice(p_invoice_id bigint, p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.invoices;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to delete invoices');
  SELECT * INTO stored FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  PERFORM public.invoice_lock_items(p_business_id,
    ARRAY(SELECT i.id FROM public.invoice_lines o JOIN public.items i ON i.id = o.item_id
           WHERE o.invoice_id = stored.id AND i.business_id = p_business_id));
  PERFORM public.invoice_release_lines(p_business_id, stored.id);
  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.ledger_remove(p_business_id, 'invoice', ARRAY[stored.id]);
  PERFORM public.ledger_remove(p_business_id, 'invoice_payment',
                               ARRAY(SELECT p.id FROM public.invoice_payments p WHERE p.invoice_id = stored.id));
  DELETE FROM public.invoices WHERE id = stored.id;
  RETURN jsonb_build_object('invoice_id', stored.id, 'deleted', true);
END
$$;

-- Records a payment of `p_amount` into cash or the bank. Refused when the amount is not above
-- zero or above what is due, both compared in whole paise under the invoice's lock. Answers
-- {"invoice_id", "payment_id", "payment_status", "paid_amount", "due_amount"}.
CREATE FUNCTION public.pay_invoice(p_invoice_id bigint, p_amount numeric, p_payment_mode text DEFAULT 'cash',
                                   p_note text DEFAULT '', p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, NULL, NULL);
  stored public.invoices;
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
  IF p_amount IS NULL OR NOT (p_amount > '-Infinity' AND p_amount < 'Infinity') OR public.paise(p_amount) <= 0 THEN
    RAISE EXCEPTION 'Please enter a valid payment amount' USING ERRCODE = '22023';
  END IF;
  IF mode NOT IN ('cash', 'bank') THEN
    RAISE EXCEPTION 'Payment mode must be cash or bank' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
  IF public.paise(p_amount) > public.paise(stored.due_amount) THEN
    RAISE EXCEPTION 'Amount cannot be greater than due amount (%)', public.money_text(greatest(stored.due_amount, 0))
      USING ERRCODE = '22023';
  END IF;

  INSERT INTO public.invoice_payments (business_id, invoice_id, amount, payment_mode, note, collected_by_name,
                                       collected_by_user_id)
  VALUES (p_business_id, stored.id, p_amount, mode, note, public.invoice_actor_name(p_business_id), uid)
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

REVOKE ALL ON FUNCTION public.invoice_require_access(uuid, text, text), public.invoice_actor_name(uuid),
  public.invoice_assigned_for_collection(uuid, bigint, uuid), public.invoice_may_collect(uuid, bigint),
  public.invoice_payment_collected(public.invoice_payments),
  public.invoice_json_text(jsonb, text, text, integer), public.invoice_json_amount(jsonb, text),
  public.invoice_json_id(jsonb, text), public.invoice_json_choice(jsonb, text, text, text[], text),
  public.invoice_read_header(jsonb), public.invoice_read_lines(jsonb),
  public.invoice_line_taxable(public.invoice_lines), public.invoice_quantity_text(numeric),
  public.invoice_lock_items(uuid, bigint[]), public.invoice_check_stock(uuid, public.invoice_lines[]),
  public.invoice_take_stock(uuid, public.invoice_lines[]),
  public.invoice_cost_lines(public.invoice_lines[], public.invoice_stock_take[]),
  public.invoice_store_lines(uuid, bigint, public.invoice_lines[], public.invoice_stock_take[]),
  public.invoice_release_lines(uuid, bigint), public.invoice_settle(public.invoices, numeric),
  public.invoice_totals(public.invoices, public.invoice_lines[]), public.invoice_receivable_left(uuid, bigint),
  public.invoice_post(uuid, bigint), public.invoice_post_payment(public.invoices, public.invoice_payments),
  public.invoice_check_total(public.invoices, public.invoice_lines[]), public.invoice_answer(public.invoices)
  FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_invoice(jsonb, jsonb, uuid), public.update_invoice(bigint, jsonb, jsonb, uuid),
  public.delete_invoice(bigint, uuid), public.pay_invoice(bigint, numeric, text, text, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_invoice(jsonb, jsonb, uuid), public.update_invoice(bigint, jsonb, jsonb, uuid),
  public.delete_invoice(bigint, uuid), public.pay_invoice(bigint, numeric, text, text, uuid) TO authenticated;
