-- Purchase bills: lines, restocking, supplier payments and their postings.

-- The purchase bill functions the application calls over the REST interface:
-- create_purchase_bill, update_purchase_bill, delete_purchase_bill and pay_purchase_bill. Each
-- runs with its owner's rights, checks the caller against the business named by
-- "p_business_id" (an active membership and "create_invoice", the key of the billing section;
-- the owner and "full_control" members hold every key), finds every row it touches inside that
-- business, and does all of its work in its one transaction or, when it refuses, none of it.
-- The supplier's details (name, phone, address, state, GST number) are stored by the same call
-- as the bill.
--
-- Locking order, shared with the invoice functions (0113), the stock functions (0042) and the
-- ledger (0111): the bill row, then items in ascending id with their batches (all of them in one
-- statement, invoice_lock_items, as the invoice functions lock theirs), then the business
-- profile (numbering), then the business's balance rows. An edit that moves what invoices took
-- from its batches writes rows naming those invoices after its items are locked, and so takes a
-- share lock on their rows (the foreign key); an invoice edit or delete holds its row in a mode
-- that lets that share lock through (invoice_locked), so the two never wait for each other in a
-- circle.
--
-- Stock: each line of a catalogue item brings its quantity in as one batch of that bill, at what
-- a unit cost the business: the line's total with tax less the credit claimed on it, per unit
-- (blocked tax is part of the cost; claimed tax comes back as credit). An edit keeps the
-- batches and the units already sold or taken out of them; an edit that would bring in less of
-- an item than has already gone, and a delete while anything has gone, are refused.
--
-- Money to the paisa, as invoices take it (0210, 0220, 0221): a line's price is rounded as it
-- enters, its amounts (net, tax, gross, credit, blocked tax) must be those of its price,
-- quantity and rate within less than a paisa, and they are stored to the paisa. The header is
-- checked against the lines in whole paise (purchase_check_totals) and stored as the lines give
-- it (purchase_totals), each figure the lines' exact figure rounded once: the grand total the
-- sum of the lines' gross totals, the tax, credit and blocked tax once per tax group, the
-- subtotal the rest. That is what the bill editor (PurchaseBillDraft) shows, and what the ledger
-- receives: the postings take the lines' figures the same way. Before, the lines were stored as
-- sent and the header's figures only had to be within a paisa of the lines'. Comparisons of
-- money are made in whole paise, and postings are made in paise.
--
-- Postings (reference "purchase_bill", the bill's id): a cash or bank bill takes its grand total
-- out of that account; a credit bill books it as a liability, which payments (reference
-- "purchase_bill_payment") take out again along with the cash or bank. The credit claimed on
-- each line goes into input CGST and SGST or input IGST in the proportion of the line's stored
-- rates (a GST line without component rates counts as IGST), or into input VAT for a VAT line.
-- Blocked tax is posted to no account.

-- Purchase bills and expenses take input tax to the paisa by the rule of 0210: per tax group
-- (category and total rate) the tax, the credit and the blocked tax are each rounded once, and the
-- credit of a CGST/SGST pair is divided from its rounded total (CGST's share to the nearest paisa,
-- a half paisa going down; SGST the rest). The bill's header carries these rounded totals, so
-- what the bill shows, what it stores and what the input tax accounts receive are one figure.

-- The header fields of "p_bill" that the application decides. Number, times, status, paid and
-- due amounts are the database's and never read from it. Its money is read as sent, to be
-- checked against the lines (purchase_check_totals); what is stored is what the lines give
-- (purchase_totals).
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
  header.subtotal := public.invoice_json_amount(p_bill, 'subtotal');
  header.tax_amount := public.invoice_json_amount(p_bill, 'tax_amount');
  header.input_tax_credit_amount := public.invoice_json_amount(p_bill, 'input_tax_credit_amount');
  header.blocked_tax_amount := public.invoice_json_amount(p_bill, 'blocked_tax_amount');
  header.grand_total := public.invoice_json_amount(p_bill, 'grand_total');
  RETURN header;
END
$$;

-- Whether two amounts are the same to the paisa (less than one paisa apart).
CREATE OR REPLACE FUNCTION public.purchase_same_amount(p_a numeric, p_b numeric) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT abs(p_a - p_b) * 100 < 1
$$;

-- The lines of "p_lines", in order, as rows not yet stored (no id, bill or batch), each with its
-- exact figures (purchase_line_exact): the price to the paisa, and the amounts sent checked
-- against that price, the quantity, the rate and the pricing mode, to within less than a paisa.
-- The tax must be split between credit and blocked tax; a non-GST bill carries no tax.
CREATE OR REPLACE FUNCTION public.purchase_read_lines(p_lines jsonb, p_bill_type text) RETURNS public.purchase_bill_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  entry jsonb;
  line public.purchase_bill_lines;
  lines public.purchase_bill_lines[] := '{}';
  base numeric;
  line_no integer := 0;
BEGIN
  FOR entry IN SELECT e FROM public.document_line_entries(p_lines, 'purchase bill', 'Please add at least one item') AS e
  LOOP
    line_no := line_no + 1;
    line := jsonb_populate_record(NULL::public.purchase_bill_lines, public.line_tax_snapshot(entry));
    line.purchase_price_snapshot := public.invoice_json_money(entry, 'purchase_price_snapshot');
    line.quantity := public.line_quantity(entry);
    line.tax_amount := public.invoice_json_amount(entry, 'tax_amount');
    line.net_line_total := public.invoice_json_amount(entry, 'net_line_total');
    line.gross_line_total := public.invoice_json_amount(entry, 'gross_line_total');
    line.input_tax_credit_amount := public.invoice_json_amount(entry, 'input_tax_credit_amount');
    line.blocked_tax_amount := public.invoice_json_amount(entry, 'blocked_tax_amount');
    line.line_total := public.invoice_json_amount(entry, 'line_total');

    IF p_bill_type = 'non_gst_purchase' AND line.tax_total_rate_snapshot > 0 THEN
      RAISE EXCEPTION 'Line % (%): a non-GST purchase bill carries no tax', line_no, line.item_name_snapshot
        USING ERRCODE = '22023';
    END IF;
    IF line.tax_total_rate_snapshot > 0 AND line.tax_category_snapshot = '' THEN
      RAISE EXCEPTION 'Line % (%): a taxed line needs the tax category gst or vat', line_no, line.item_name_snapshot
        USING ERRCODE = '22023';
    END IF;
    base := line.purchase_price_snapshot * line.quantity;
    IF NOT (public.purchase_same_amount(line.tax_amount, line.gross_line_total - line.net_line_total)
            AND public.purchase_same_amount(line.input_tax_credit_amount + line.blocked_tax_amount, line.tax_amount)
            AND public.purchase_same_amount(line.line_total, line.gross_line_total)
            AND CASE WHEN line.tax_total_rate_snapshot <= 0
                       THEN public.purchase_same_amount(line.net_line_total, base)
                            AND public.purchase_same_amount(line.gross_line_total, base)
                     WHEN line.pricing_mode_snapshot = 'inclusive'
                       THEN public.purchase_same_amount(line.gross_line_total, base)
                            AND public.purchase_same_amount(line.net_line_total,
                                                            base / (1 + line.tax_total_rate_snapshot / 100))
                     ELSE public.purchase_same_amount(line.net_line_total, base)
                          AND public.purchase_same_amount(line.gross_line_total,
                                                          base * (1 + line.tax_total_rate_snapshot / 100))
                END) THEN
      RAISE EXCEPTION 'Line % (%): the amounts do not match its rate, quantity and tax', line_no,
        line.item_name_snapshot USING ERRCODE = '22023';
    END IF;
    lines := lines || public.purchase_line_exact(line);
  END LOOP;
  RETURN lines;
END
$$;

-- A line's exact figures, from its price, quantity, rate and pricing mode: its net and gross
-- totals and its tax, with the tax all credit, all blocked, or split as the line splits it (its
-- credit to the paisa, the rest blocked). A line as sent and the same line as stored (to the
-- paisa) give the same figures, so the bill's postings, made from its stored lines, are the
-- figures its header was checked against and stored with.
CREATE OR REPLACE FUNCTION public.purchase_line_exact(p_line public.purchase_bill_lines) RETURNS public.purchase_bill_lines
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  line public.purchase_bill_lines := p_line;
  base numeric := p_line.purchase_price_snapshot * p_line.quantity;
  rate numeric := p_line.tax_total_rate_snapshot;
BEGIN
  IF rate <= 0 THEN
    line.net_line_total := base;
    line.gross_line_total := base;
  ELSIF p_line.pricing_mode_snapshot = 'inclusive' THEN
    line.gross_line_total := base;
    line.net_line_total := base / (1 + rate / 100);
  ELSE
    line.net_line_total := base;
    line.gross_line_total := base * (1 + rate / 100);
  END IF;
  line.tax_amount := line.gross_line_total - line.net_line_total;
  line.line_total := line.gross_line_total;
  IF public.tax_to_paisa(p_line.blocked_tax_amount) = 0 THEN
    line.input_tax_credit_amount := line.tax_amount;
  ELSIF public.tax_to_paisa(p_line.input_tax_credit_amount) = 0 THEN
    line.input_tax_credit_amount := 0;
  ELSE
    line.input_tax_credit_amount := least(public.tax_to_paisa(p_line.input_tax_credit_amount), line.tax_amount);
  END IF;
  line.blocked_tax_amount := line.tax_amount - line.input_tax_credit_amount;
  RETURN line;
END
$$;

-- Exact lines (purchase_read_lines) as they are stored: each amount to the paisa, the net total
-- the gross less the tax, the blocked tax the tax less the credit, so that each stored line adds
-- up exactly.
CREATE OR REPLACE FUNCTION public.purchase_lines_to_paisa(p_lines public.purchase_bill_lines[])
RETURNS public.purchase_bill_lines[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  lines public.purchase_bill_lines[] := p_lines;
  n integer;
BEGIN
  FOR n IN 1 .. coalesce(cardinality(lines), 0) LOOP
    lines[n].gross_line_total := public.tax_to_paisa(p_lines[n].gross_line_total);
    lines[n].tax_amount := public.tax_to_paisa(p_lines[n].tax_amount);
    lines[n].net_line_total := lines[n].gross_line_total - lines[n].tax_amount;
    lines[n].input_tax_credit_amount :=
      CASE WHEN p_lines[n].input_tax_credit_amount = p_lines[n].tax_amount THEN lines[n].tax_amount
           ELSE least(public.tax_to_paisa(p_lines[n].input_tax_credit_amount), lines[n].tax_amount) END;
    lines[n].blocked_tax_amount := lines[n].tax_amount - lines[n].input_tax_credit_amount;
    lines[n].line_total := lines[n].gross_line_total;
  END LOOP;
  RETURN lines;
END
$$;

-- The figures of a bill's lines, from their exact figures: the exact sum of the gross totals
-- ("exact_gross", to check what a client sent against), and the header as stored: the grand
-- total that sum to the paisa, the tax, credit and blocked tax rounded once per tax group
-- (purchase_tax_figures), the subtotal the grand total less the tax.
CREATE OR REPLACE FUNCTION public.purchase_figures(p_lines public.purchase_bill_lines[], OUT subtotal numeric,
                                                   OUT tax numeric, OUT credit numeric, OUT blocked numeric,
                                                   OUT grand_total numeric, OUT exact_gross numeric)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  SELECT coalesce(sum((public.purchase_line_exact(l)).gross_line_total), 0) INTO exact_gross
    FROM unnest(p_lines) AS l;
  SELECT f.tax, f.credit, f.blocked INTO tax, credit, blocked FROM public.purchase_tax_figures(p_lines) AS f;
  grand_total := public.tax_to_paisa(exact_gross);
  subtotal := grand_total - tax;
END
$$;

-- The header's figures as sent must be the lines', in whole paise: the grand total their gross
-- totals, the tax, credit and blocked tax theirs per tax group, the subtotal the rest. Refused
-- naming the first that is not, with what the lines give.
CREATE OR REPLACE FUNCTION public.purchase_check_totals(p_header public.purchase_bills,
                                                        p_lines public.purchase_bill_lines[])
RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  figures record;
BEGIN
  SELECT * INTO figures FROM public.purchase_figures(p_lines);
  IF NOT public.same_paise(p_header.grand_total, figures.exact_gross) THEN
    RAISE EXCEPTION 'The grand total does not match the lines of the purchase bill (they add up to %)',
      public.money_text(figures.grand_total) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.tax_amount, figures.tax) THEN
    RAISE EXCEPTION 'The tax amount does not match the lines of the purchase bill (their tax is %)',
      public.money_text(figures.tax) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.input_tax_credit_amount, figures.credit) THEN
    RAISE EXCEPTION 'The input tax credit does not match the lines of the purchase bill (it is %)',
      public.money_text(figures.credit) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.blocked_tax_amount, figures.blocked) THEN
    RAISE EXCEPTION 'The blocked tax does not match the lines of the purchase bill (it is %)',
      public.money_text(figures.blocked) USING ERRCODE = '22023';
  END IF;
  IF NOT public.same_paise(p_header.subtotal, figures.exact_gross - figures.tax) THEN
    RAISE EXCEPTION 'The subtotal does not match the lines of the purchase bill (it is %)',
      public.money_text(figures.subtotal) USING ERRCODE = '22023';
  END IF;
END
$$;

-- The header with the figures its lines give (purchase_figures), as stored.
CREATE OR REPLACE FUNCTION public.purchase_totals(p_header public.purchase_bills, p_lines public.purchase_bill_lines[])
RETURNS public.purchase_bills
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  totalled public.purchase_bills := p_header;
BEGIN
  SELECT f.subtotal, f.tax, f.credit, f.blocked, f.grand_total
    INTO totalled.subtotal, totalled.tax_amount, totalled.input_tax_credit_amount, totalled.blocked_tax_amount,
         totalled.grand_total
    FROM public.purchase_figures(p_lines) AS f;
  RETURN totalled;
END
$$;

-- Issues the next purchase bill number (prefix "-" at least four digits: PB-0001) and raises
-- the series' counter to it. A number some bill of the business already carries is skipped.
CREATE OR REPLACE FUNCTION public.issue_purchase_bill_number(p_business_id uuid) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  profile public.business_profiles;
BEGIN
  SELECT * INTO profile FROM public.business_profiles WHERE business_id = p_business_id FOR UPDATE;
  IF profile.id IS NULL THEN
    RAISE EXCEPTION 'Business profile not found' USING ERRCODE = 'P0001';
  END IF;
  RETURN public.document_issue_number(p_business_id, profile.id, 'purchase_bills', 'bill_number',
                                      'purchase_bill_current_number',
                                      coalesce(nullif(btrim(profile.purchase_bill_prefix), ''), 'PB') || '-',
                                      greatest(profile.purchase_bill_current_number + 1,
                                               profile.purchase_bill_start_number, 1));
END
$$;

-- What one unit of a line cost the business: its total with tax, less the credit claimed.
CREATE OR REPLACE FUNCTION public.purchase_unit_cost(p_line public.purchase_bill_lines) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT greatest(trim_scale(round((p_line.gross_line_total - p_line.input_tax_credit_amount) / p_line.quantity, 6)), 0)
$$;

-- Brings the bill's stock in line with `p_lines` (none for a delete) and answers the lines with
-- their batches. Per item, the bill's existing batches are reused in id order for the item's
-- lines in bill order, further lines open new batches, and batches left over are removed. What
-- has already gone out of the item's batches (sold or taken out) stays gone: it is counted
-- against the new lines first to last, and the invoices' records of which batch they took from
-- follow it, so that an invoice deleted later puts its units back into a batch of this bill.
-- Refused, naming the item, when more has gone than the lines bring in. The caller has locked
-- the items.
CREATE OR REPLACE FUNCTION public.purchase_restock(p_business_id uuid, p_bill public.purchase_bills,
                                        p_lines public.purchase_bill_lines[], p_refusal text)
RETURNS public.purchase_bill_lines[]
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  lines public.purchase_bill_lines[] := coalesce(p_lines, '{}');
  item bigint;
  item_name text;
  unit text;
  old_ids bigint[];
  gone numeric;
  wanted numeric;
  left_to_place numeric;
  placed numeric;
  used integer;
  n integer;
  kept_ids bigint[];
  kept_gone numeric[];
  ref record;
  slot integer;
  room numeric;
  share numeric;
  rest numeric;
  first_piece boolean;
  batch bigint;
BEGIN
  FOR item IN
    SELECT b.item_id FROM public.stock_batches b WHERE b.purchase_bill_id = p_bill.id AND b.business_id = p_business_id
    UNION
    SELECT l.item_id FROM unnest(lines) AS l WHERE l.item_id IS NOT NULL
    ORDER BY 1
  LOOP
    SELECT coalesce(array_agg(b.id ORDER BY b.id), '{}'), coalesce(sum(b.original_quantity - b.remaining_quantity), 0)
      INTO old_ids, gone
      FROM public.stock_batches b
     WHERE b.purchase_bill_id = p_bill.id AND b.business_id = p_business_id AND b.item_id = item;
    SELECT coalesce(sum(l.quantity), 0) INTO wanted FROM unnest(lines) AS l WHERE l.item_id = item;
    IF gone > wanted THEN
      SELECT i.name, i.unit_of_measure INTO item_name, unit FROM public.items i WHERE i.id = item;
      RAISE EXCEPTION '%', format(p_refusal, coalesce(item_name, 'an item'), public.invoice_quantity_text(gone),
                                  coalesce(unit, ''), public.invoice_quantity_text(wanted))
        USING ERRCODE = 'P0001';
    END IF;

    left_to_place := gone;
    used := 0;
    kept_ids := '{}';
    kept_gone := '{}';
    FOR n IN 1 .. cardinality(lines) LOOP
      CONTINUE WHEN lines[n].item_id IS DISTINCT FROM item;
      used := used + 1;
      placed := least(lines[n].quantity, left_to_place);
      left_to_place := left_to_place - placed;
      IF used <= cardinality(old_ids) THEN
        batch := old_ids[used];
        UPDATE public.stock_batches
           SET purchase_price = public.purchase_unit_cost(lines[n]), original_quantity = lines[n].quantity,
               remaining_quantity = lines[n].quantity - placed, source = 'purchase_bill'
         WHERE id = batch;
      ELSE
        batch := public.open_stock_batch(p_business_id, item, lines[n].quantity, public.purchase_unit_cost(lines[n]),
                                         'purchase_bill', p_bill.id);
        IF placed > 0 THEN
          UPDATE public.stock_batches SET remaining_quantity = remaining_quantity - placed WHERE id = batch;
        END IF;
      END IF;
      lines[n].batch_id := batch;
      kept_ids := kept_ids || batch;
      kept_gone := kept_gone || placed;
    END LOOP;

    -- The invoices' records of the old batches, moved onto the kept batches as far as each has
    -- units gone (they never hold more than what has gone).
    slot := 1;
    FOR ref IN
      SELECT t.id, t.quantity FROM public.invoice_line_batches t
       WHERE t.batch_id = ANY (old_ids) AND t.business_id = p_business_id ORDER BY t.id
    LOOP
      rest := ref.quantity;
      first_piece := true;
      WHILE rest > 0 LOOP
        EXIT WHEN slot > cardinality(kept_ids);
        room := kept_gone[slot];
        IF room <= 0 THEN
          slot := slot + 1;
          CONTINUE;
        END IF;
        share := least(rest, room);
        IF first_piece THEN
          UPDATE public.invoice_line_batches SET batch_id = kept_ids[slot], quantity = share WHERE id = ref.id;
          first_piece := false;
        ELSE
          INSERT INTO public.invoice_line_batches (business_id, invoice_id, invoice_line_id, item_id, batch_id,
                                                   quantity, unit_cost)
          SELECT t.business_id, t.invoice_id, t.invoice_line_id, t.item_id, kept_ids[slot], share, t.unit_cost
            FROM public.invoice_line_batches t WHERE t.id = ref.id;
        END IF;
        kept_gone[slot] := room - share;
        rest := rest - share;
      END LOOP;
    END LOOP;

    DELETE FROM public.stock_batches WHERE id = ANY (old_ids) AND NOT id = ANY (kept_ids);
    PERFORM public.sync_item_stock(item);
  END LOOP;
  RETURN lines;
END
$$;

-- Stores the lines of the bill in order, with their batches.
CREATE OR REPLACE FUNCTION public.purchase_store_lines(p_business_id uuid, p_bill_id bigint, p_lines public.purchase_bill_lines[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  DELETE FROM public.purchase_bill_lines WHERE purchase_bill_id = p_bill_id AND business_id = p_business_id;
  INSERT INTO public.purchase_bill_lines (business_id, purchase_bill_id, item_id, batch_id, item_name_snapshot,
                                          sku_snapshot, hsn_code_snapshot, unit_of_measure_snapshot, tax_label_snapshot,
                                          tax_category_snapshot, tax_total_rate_snapshot, cgst_rate_snapshot,
                                          sgst_rate_snapshot, igst_rate_snapshot, vat_rate_snapshot,
                                          pricing_mode_snapshot, purchase_price_snapshot, quantity, tax_amount,
                                          net_line_total, gross_line_total, input_tax_credit_amount,
                                          blocked_tax_amount, line_total)
  SELECT p_business_id, p_bill_id, l.item_id, l.batch_id, l.item_name_snapshot, l.sku_snapshot, l.hsn_code_snapshot,
         l.unit_of_measure_snapshot, l.tax_label_snapshot, l.tax_category_snapshot, l.tax_total_rate_snapshot,
         l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.igst_rate_snapshot, l.vat_rate_snapshot,
         l.pricing_mode_snapshot, l.purchase_price_snapshot, l.quantity, l.tax_amount, l.net_line_total,
         l.gross_line_total, l.input_tax_credit_amount, l.blocked_tax_amount, l.line_total
    FROM unnest(p_lines) WITH ORDINALITY AS l
   ORDER BY ordinality;
END
$$;

-- Paid, due and status by the rule of document_settle.
CREATE OR REPLACE FUNCTION public.purchase_settle(p_bill public.purchase_bills, p_paid numeric) RETURNS public.purchase_bills
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  SELECT s.paid_amount, s.due_amount, s.payment_status INTO p_bill.paid_amount, p_bill.due_amount, p_bill.payment_status
    FROM public.document_settle(p_bill.payment_mode, p_bill.grand_total, p_paid) AS s;
  RETURN p_bill;
END
$$;

-- A payment's postings (document_post_payment): out of cash or the bank, and out of the liability.
CREATE OR REPLACE FUNCTION public.purchase_post_payment(p_bill public.purchase_bills, p_payment public.purchase_bill_payments)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.document_post_payment(p_bill.business_id, 'purchase_bill', p_bill.id, p_bill.bill_number,
                                      p_bill.payment_status = 'paid', p_payment.id, p_payment.payment_mode,
                                      p_payment.amount,
                                      coalesce(nullif(btrim(p_payment.note), ''),
                                               'Payment made for purchase bill ' || p_bill.bill_number))
$$;

-- Locks the given items of the business and the items of the bill's batches, in ascending id.
CREATE OR REPLACE FUNCTION public.purchase_lock_items(p_business_id uuid, p_bill_id bigint, p_lines public.purchase_bill_lines[])
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.invoice_lock_items(p_business_id,
    ARRAY(SELECT l.item_id FROM unnest(coalesce(p_lines, '{}')) AS l
          UNION SELECT b.item_id FROM public.stock_batches b
                 WHERE p_bill_id IS NOT NULL AND b.purchase_bill_id = p_bill_id AND b.business_id = p_business_id));
END
$$;

CREATE OR REPLACE FUNCTION public.purchase_answer(p_bill public.purchase_bills) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT jsonb_build_object('bill_id', p_bill.id, 'bill_number', p_bill.bill_number,
                            'payment_status', p_bill.payment_status, 'paid_amount', p_bill.paid_amount,
                            'due_amount', p_bill.due_amount, 'grand_total', p_bill.grand_total,
                            'created_at', p_bill.created_at)
$$;

-- A new bill: the next number, the header with the supplier's details, the lines with their
-- stock batches, and the postings. Answers {"bill_id", "bill_number", "payment_status",
-- "paid_amount", "due_amount", ...}.
CREATE OR REPLACE FUNCTION public.create_purchase_bill(p_bill jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_invoice',
                                            'You do not have permission to create purchase bills');
  header public.purchase_bills := public.purchase_read_header(p_bill);
  lines public.purchase_bill_lines[] := public.purchase_read_lines(p_lines, header.purchase_bill_type);
  attempt_id uuid := public.document_request_id(p_bill);
  earlier public.purchase_bills;
BEGIN
  -- An attempt sent again, its answer lost on the way back: the bill it stored, answered as
  -- then. An attempt still running holds its id until it ends, so the same one sent beside it
  -- waits and then finds it. Only the member who stored it finds it; another is refused.
  IF attempt_id IS NOT NULL THEN
    PERFORM pg_advisory_xact_lock(hashtextextended('purchase bill request ' || attempt_id::text, 0));
    SELECT * INTO earlier FROM public.purchase_bills b
     WHERE b.business_id = p_business_id AND b.request_id = attempt_id;
    IF FOUND THEN
      PERFORM public.attempt_require_own(earlier.created_by_user_id);
      RETURN public.purchase_answer(earlier);
    END IF;
  END IF;
  PERFORM public.purchase_check_totals(header, lines);
  header := public.purchase_totals(header, lines);
  lines := public.purchase_lines_to_paisa(lines);
  header := public.purchase_settle(header, 0);
  -- The header first (the batches name it); the number is taken after the stock.
  INSERT INTO public.purchase_bills (business_id, bill_number, supplier_id, supplier_name_snapshot,
                                     supplier_phone_snapshot, supplier_address_snapshot, supplier_state_snapshot,
                                     supplier_tax_id_snapshot, purchase_bill_type, payment_mode, payment_status,
                                     notes, subtotal, tax_amount, input_tax_credit_amount, blocked_tax_amount,
                                     grand_total, paid_amount, due_amount, created_by_user_id, request_id)
  VALUES (p_business_id, '', header.supplier_id, header.supplier_name_snapshot, header.supplier_phone_snapshot,
          header.supplier_address_snapshot, header.supplier_state_snapshot, header.supplier_tax_id_snapshot,
          header.purchase_bill_type, header.payment_mode, header.payment_status, header.notes, header.subtotal,
          header.tax_amount, header.input_tax_credit_amount, header.blocked_tax_amount, header.grand_total,
          header.paid_amount, header.due_amount, uid, attempt_id)
  RETURNING * INTO header;
  PERFORM public.purchase_lock_items(p_business_id, NULL, lines);
  lines := public.purchase_restock(p_business_id, header, lines, '');
  PERFORM public.purchase_store_lines(p_business_id, header.id, lines);
  UPDATE public.purchase_bills SET bill_number = public.issue_purchase_bill_number(p_business_id)
   WHERE id = header.id
  RETURNING * INTO header;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.document_post(p_business_id, 'purchase_bill', header.id);
  RETURN public.purchase_answer(header);
END
$$;

-- Rewrites a bill: its stock, credit and postings follow the new lines; its number, type and
-- payment mode stay (the editor offers no change of either), and so do the payments made. A
-- grand total below what was already paid is refused, and so is an edit that would bring in
-- less of an item than has already been sold or taken out of the bill's stock.
CREATE OR REPLACE FUNCTION public.update_purchase_bill(p_bill_id bigint, p_bill jsonb, p_lines jsonb,
                                            p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.purchase_bills;
  lines public.purchase_bill_lines[];
  stored public.purchase_bills;
  paid numeric;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to edit purchase bills');
  header := public.purchase_read_header(p_bill);
  lines := public.purchase_read_lines(p_lines, header.purchase_bill_type);
  PERFORM public.purchase_check_totals(header, lines);
  header := public.purchase_totals(header, lines);
  lines := public.purchase_lines_to_paisa(lines);

  stored := public.business_row_locked(NULL::public.purchase_bills, p_business_id, p_bill_id,
                                       'Purchase bill not found');
  IF header.purchase_bill_type <> stored.purchase_bill_type THEN
    RAISE EXCEPTION 'Bill type cannot be changed while editing an existing purchase bill' USING ERRCODE = '22023';
  END IF;
  IF header.payment_mode <> stored.payment_mode THEN
    RAISE EXCEPTION 'Payment mode cannot be changed while editing an existing purchase bill.' USING ERRCODE = '22023';
  END IF;
  paid := public.document_paid_within('purchase_bill', stored.id, header.grand_total);

  PERFORM public.purchase_lock_items(p_business_id, stored.id, lines);
  lines := public.purchase_restock(p_business_id, stored, lines,
    'Cannot save this purchase bill: %2$s %3$s of %1$s from it were already sold or taken out of stock, '
    'more than the %4$s it would now bring in.');
  PERFORM public.purchase_store_lines(p_business_id, stored.id, lines);

  stored.supplier_id := header.supplier_id;
  stored.supplier_name_snapshot := header.supplier_name_snapshot;
  stored.supplier_phone_snapshot := header.supplier_phone_snapshot;
  stored.supplier_address_snapshot := header.supplier_address_snapshot;
  stored.supplier_state_snapshot := header.supplier_state_snapshot;
  stored.supplier_tax_id_snapshot := header.supplier_tax_id_snapshot;
  stored.notes := header.notes;
  stored.subtotal := header.subtotal;
  stored.tax_amount := header.tax_amount;
  stored.input_tax_credit_amount := header.input_tax_credit_amount;
  stored.blocked_tax_amount := header.blocked_tax_amount;
  stored.grand_total := header.grand_total;
  stored := public.purchase_settle(stored, paid);
  UPDATE public.purchase_bills
     SET supplier_id = stored.supplier_id, supplier_name_snapshot = stored.supplier_name_snapshot,
         supplier_phone_snapshot = stored.supplier_phone_snapshot,
         supplier_address_snapshot = stored.supplier_address_snapshot,
         supplier_state_snapshot = stored.supplier_state_snapshot,
         supplier_tax_id_snapshot = stored.supplier_tax_id_snapshot, notes = stored.notes,
         subtotal = stored.subtotal, tax_amount = stored.tax_amount,
         input_tax_credit_amount = stored.input_tax_credit_amount, blocked_tax_amount = stored.blocked_tax_amount,
         grand_total = stored.grand_total, payment_status = stored.payment_status, paid_amount = stored.paid_amount,
         due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.document_post(p_business_id, 'purchase_bill', stored.id);
  -- A credit bill that an edit settles takes the liability its payments left.
  IF stored.payment_mode = 'credit' AND stored.payment_status = 'paid' THEN
    PERFORM public.ledger_post(p_business_id, 'liability', 'out',
                               public.document_owed_left(p_business_id, 'purchase_bill', stored.id), 'purchase_bill',
                               stored.bill_number, 'purchase_bill', stored.id,
                               'Purchase Bill ' || stored.bill_number || ' settled by edit');
  END IF;
  RETURN public.purchase_answer(stored);
END
$$;

-- Deletes a bill and undoes all it did: its stock batches go, its and its payments' ledger
-- entries go (later running balances follow), and its lines and payments go with it. Refused
-- while any of its stock has been sold or taken out. Answers {"bill_id", "deleted": true}.
CREATE OR REPLACE FUNCTION public.delete_purchase_bill(p_bill_id bigint, p_business_id uuid DEFAULT NULL,
                                                p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.purchase_bills;
  earlier jsonb;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to delete purchase bills');
  earlier := public.attempt_answer(p_business_id, p_request_id, 'delete_purchase_bill');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  stored := public.business_row_locked(NULL::public.purchase_bills, p_business_id, p_bill_id,
                                       'Purchase bill not found');
  PERFORM public.purchase_lock_items(p_business_id, stored.id, NULL);
  PERFORM public.purchase_restock(p_business_id, stored, NULL,
    'Cannot delete this purchase bill: %2$s %3$s of %1$s from it were already sold or taken out of stock. '
    'Delete or change those sales first.');
  PERFORM public.document_unpost(p_business_id, 'purchase_bill', stored.id);
  DELETE FROM public.purchase_bills WHERE id = stored.id;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'delete_purchase_bill',
                                 jsonb_build_object('bill_id', stored.id, 'deleted', true));
END
$$;

-- Records a payment of `p_amount` to the supplier out of cash or the bank, taken to the paisa
-- before it is checked, stored and posted. Refused when the amount is not above zero or above
-- what is due, both compared in whole paise under the bill's lock. Answers
-- {"bill_id", "payment_id", "payment_status", "paid_amount", "due_amount"}.
CREATE OR REPLACE FUNCTION public.pay_purchase_bill(p_bill_id bigint, p_amount numeric, p_payment_mode text DEFAULT 'cash',
                                                    p_note text DEFAULT '', p_business_id uuid DEFAULT NULL,
                                                    p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to pay suppliers');
  stored public.purchase_bills;
  paying record;
  payment public.purchase_bill_payments;
  earlier jsonb := public.attempt_answer(p_business_id, p_request_id, 'pay_purchase_bill');
BEGIN
  -- Sent again under its attempt (22_attempts.sql): the payment the first send made.
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  stored := public.business_row_locked(NULL::public.purchase_bills, p_business_id, p_bill_id,
                                       'Purchase bill not found');
  SELECT * INTO paying FROM public.payment_checked(p_amount, p_payment_mode, p_note, stored.due_amount,
                                                   'This purchase bill is already fully paid');

  INSERT INTO public.purchase_bill_payments (business_id, purchase_bill_id, amount, payment_mode, note, paid_by_user_id)
  VALUES (p_business_id, stored.id, paying.amount, paying.mode, paying.note, uid)
  RETURNING * INTO payment;
  stored := public.purchase_settle(stored, public.document_paid('purchase_bill', stored.id));
  UPDATE public.purchase_bills
     SET payment_status = stored.payment_status, paid_amount = stored.paid_amount, due_amount = stored.due_amount
   WHERE id = stored.id
  RETURNING * INTO stored;

  PERFORM public.ledger_lock_balances(p_business_id);
  PERFORM public.purchase_post_payment(stored, payment);
  RETURN public.attempt_answered(p_business_id, p_request_id, 'pay_purchase_bill',
                                 jsonb_build_object('bill_id', stored.id, 'payment_id', payment.id,
                                                    'payment_status', stored.payment_status,
                                                    'paid_amount', stored.paid_amount, 'due_amount', stored.due_amount));
END
$$;

-- Purchase bills and expenses take input tax to the paisa by the rule of 0210: per tax group
-- (category and total rate) the tax, the credit and the blocked tax are each rounded once, and the
-- credit of a CGST/SGST pair is divided from its rounded total (CGST's share to the nearest paisa,
-- a half paisa going down; SGST the rest). The bill's header carries these rounded totals, so
-- what the bill shows, what it stores and what the input tax accounts receive are one figure.

-- The figures of a bill's lines, in line order, from their exact figures (purchase_line_exact):
-- tax, credit and blocked tax, and the credit per input account. Within a line the credit divides among CGST, SGST and IGST by their rates; a GST
-- line without rates is all IGST. A group's CGST/SGST credit is divided by the rates of its first
-- line that has them: a group may also hold IGST lines, and one of those first gave all of it to
-- SGST.
CREATE OR REPLACE FUNCTION public.purchase_tax_figures(p_lines public.purchase_bill_lines[], OUT tax numeric,
                                            OUT credit numeric, OUT blocked numeric, OUT cgst numeric,
                                            OUT sgst numeric, OUT igst numeric, OUT vat numeric)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  exact public.purchase_bill_lines[] := ARRAY(SELECT public.purchase_line_exact(p_lines[i])
                                                FROM generate_subscripts(p_lines, 1) AS i ORDER BY i);
BEGIN
  WITH taxed AS (
    SELECT l.ordinality AS position, l.tax_category_snapshot AS category, round(l.tax_total_rate_snapshot, 6) AS rate,
           l.cgst_rate_snapshot, l.sgst_rate_snapshot, l.tax_amount, l.input_tax_credit_amount AS credit,
           l.blocked_tax_amount AS blocked,
           l.cgst_rate_snapshot + l.sgst_rate_snapshot + l.igst_rate_snapshot AS rates, l.igst_rate_snapshot
      FROM unnest(exact) WITH ORDINALITY AS l
     WHERE l.tax_total_rate_snapshot > 0
  ), grouped AS (
    SELECT t.category,
           (array_agg(t.cgst_rate_snapshot ORDER BY t.position)
              FILTER (WHERE t.cgst_rate_snapshot + t.sgst_rate_snapshot > 0))[1] AS cgst_rate,
           (array_agg(t.sgst_rate_snapshot ORDER BY t.position)
              FILTER (WHERE t.cgst_rate_snapshot + t.sgst_rate_snapshot > 0))[1] AS sgst_rate,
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
    INTO tax, credit, blocked, cgst, sgst, igst, vat
    FROM grouped g;
END
$$;

REVOKE ALL ON FUNCTION public.issue_purchase_bill_number(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_answer(public.purchase_bills) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_check_totals(public.purchase_bills, public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_figures(public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_line_exact(public.purchase_bill_lines) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_lines_to_paisa(public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_totals(public.purchase_bills, public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_lock_items(uuid, bigint, public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_post_payment(public.purchase_bills, public.purchase_bill_payments) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_read_header(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_read_lines(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_restock(uuid, public.purchase_bills, public.purchase_bill_lines[], text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_same_amount(numeric, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_settle(public.purchase_bills, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_store_lines(uuid, bigint, public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.purchase_unit_cost(public.purchase_bill_lines) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_purchase_bill(jsonb, jsonb, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_purchase_bill(bigint, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.pay_purchase_bill(bigint, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_purchase_bill(bigint, jsonb, jsonb, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_purchase_bill(jsonb, jsonb, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_purchase_bill(bigint, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.pay_purchase_bill(bigint, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_purchase_bill(bigint, jsonb, jsonb, uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.purchase_tax_figures(public.purchase_bill_lines[]) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER purchase_bills_05_business_row BEFORE INSERT OR UPDATE ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER purchase_bills_90_touch BEFORE UPDATE ON public.purchase_bills
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER purchase_bill_lines_05_business_row BEFORE INSERT OR UPDATE ON public.purchase_bill_lines
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER purchase_bill_payments_05_business_row BEFORE INSERT OR UPDATE ON public.purchase_bill_payments
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

-- Purchase bills, their lines and the payments to suppliers belong to the billing section,
-- and only to those who see figures. Stock batches name their bill; for anyone else the name
-- reads as none.
DROP POLICY IF EXISTS purchase_bills_read ON public.purchase_bills;
CREATE POLICY purchase_bills_read ON public.purchase_bills FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.purchase_business_ids()));

DROP POLICY IF EXISTS purchase_bill_lines_read ON public.purchase_bill_lines;
CREATE POLICY purchase_bill_lines_read ON public.purchase_bill_lines FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.purchase_business_ids()));

DROP POLICY IF EXISTS purchase_bill_payments_read ON public.purchase_bill_payments;
CREATE POLICY purchase_bill_payments_read ON public.purchase_bill_payments FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.purchase_business_ids()));
