-- Payments stored before 0220 kept the amount as typed (33.335) while the ledger posted it to the
-- paisa (33.34), and documents kept grand totals as summed in floating point (30.299999999999997)
-- while the ledger posted 30.30. Those rows now hold what the ledger holds: each payment and
-- receipt its posted amount, each invoice and purchase bill its posted grand total, and the
-- paid and due amounts and status of those documents follow from them. The ledger is not
-- touched: it already holds these figures.

-- The rows keep their time of change: the touch triggers, where the database has them already,
-- are off meanwhile.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'invoices_90_touch' AND tgrelid = 'public.invoices'::regclass) THEN
    ALTER TABLE public.invoices DISABLE TRIGGER invoices_90_touch;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'purchase_bills_90_touch' AND tgrelid = 'public.purchase_bills'::regclass) THEN
    ALTER TABLE public.purchase_bills DISABLE TRIGGER purchase_bills_90_touch;
  END IF;
END
$$;

CREATE TEMPORARY TABLE repaired_invoices ON COMMIT DROP AS
  SELECT DISTINCT invoice_id AS id FROM public.invoice_payments WHERE amount <> round(amount, 2)
  UNION SELECT id FROM public.invoices WHERE grand_total <> round(grand_total, 2);
CREATE TEMPORARY TABLE repaired_bills ON COMMIT DROP AS
  SELECT DISTINCT purchase_bill_id AS id FROM public.purchase_bill_payments WHERE amount <> round(amount, 2)
  UNION SELECT id FROM public.purchase_bills WHERE grand_total <> round(grand_total, 2);

UPDATE public.invoice_payments SET amount = round(amount, 2) WHERE amount <> round(amount, 2);
UPDATE public.collection_payment_receipts r SET amount = p.amount
  FROM public.invoice_payments p WHERE p.id = r.payment_id AND r.amount <> p.amount;
UPDATE public.purchase_bill_payments SET amount = round(amount, 2) WHERE amount <> round(amount, 2);

DO $$
DECLARE
  invoice public.invoices;
  bill public.purchase_bills;
  paid numeric;
BEGIN
  FOR invoice IN SELECT * FROM public.invoices WHERE id IN (SELECT id FROM repaired_invoices) ORDER BY id LOOP
    invoice.grand_total := round(invoice.grand_total, 2);
    paid := (SELECT coalesce(sum(p.amount), 0) FROM public.invoice_payments p WHERE p.invoice_id = invoice.id);
    -- Settled as invoices are: anything but credit, or nothing left in whole paise, is paid.
    IF invoice.payment_mode <> 'credit' OR round((invoice.grand_total - paid) * 100) <= 0 THEN
      invoice.paid_amount := invoice.grand_total;
      invoice.due_amount := 0;
      invoice.payment_status := 'paid';
    ELSE
      invoice.paid_amount := paid;
      invoice.due_amount := invoice.grand_total - paid;
      invoice.payment_status := CASE WHEN round(paid * 100) > 0 THEN 'partial' ELSE 'unpaid' END;
    END IF;
    UPDATE public.invoices
       SET grand_total = invoice.grand_total, payment_status = invoice.payment_status,
           paid_amount = invoice.paid_amount, due_amount = invoice.due_amount
     WHERE id = invoice.id;
  END LOOP;
  FOR bill IN SELECT * FROM public.purchase_bills WHERE id IN (SELECT id FROM repaired_bills) ORDER BY id LOOP
    bill.grand_total := round(bill.grand_total, 2);
    paid := (SELECT coalesce(sum(p.amount), 0) FROM public.purchase_bill_payments p WHERE p.purchase_bill_id = bill.id);
    IF bill.payment_mode <> 'credit' OR round((bill.grand_total - paid) * 100) <= 0 THEN
      bill.paid_amount := bill.grand_total;
      bill.due_amount := 0;
      bill.payment_status := 'paid';
    ELSE
      bill.paid_amount := paid;
      bill.due_amount := bill.grand_total - paid;
      bill.payment_status := CASE WHEN round(paid * 100) > 0 THEN 'partial' ELSE 'unpaid' END;
    END IF;
    UPDATE public.purchase_bills
       SET grand_total = bill.grand_total, payment_status = bill.payment_status, paid_amount = bill.paid_amount,
           due_amount = bill.due_amount
     WHERE id = bill.id;
  END LOOP;
END
$$;

DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'invoices_90_touch' AND tgrelid = 'public.invoices'::regclass) THEN
    ALTER TABLE public.invoices ENABLE TRIGGER invoices_90_touch;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'purchase_bills_90_touch' AND tgrelid = 'public.purchase_bills'::regclass) THEN
    ALTER TABLE public.purchase_bills ENABLE TRIGGER purchase_bills_90_touch;
  END IF;
END
$$;
