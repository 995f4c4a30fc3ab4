-- A deleted invoice frees the quotation or sales order it was made from, in the same transaction:
-- the quotation goes back to "accepted" and the order to "open" (the only status an order has
-- before it is converted), both without their invoice, so each can be converted again, once.
-- Before, the quotation stayed "converted" and the order "completed" with no invoice behind them.
--
-- Locking order: the invoice row, then its sources, then what the delete locked before (items,
-- balances). A conversion locks the source first but refuses a source that is still converted
-- before it locks anything else, so the two never wait for each other in a circle.

-- As in 0113, with the sources freed.
CREATE OR REPLACE FUNCTION public.delete_invoice(p_invoice_id bigint, p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.invoices;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to delete invoices');
  SELECT * INTO stored FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;

  UPDATE public.quotations SET status = 'accepted', converted_invoice_id = NULL
   WHERE business_id = p_business_id AND converted_invoice_id = stored.id;
  PERFORM set_config('zentu.converting', 'on', true);
  UPDATE public.orders SET status = 'open', invoice_id = NULL, invoice_number = ''
   WHERE business_id = p_business_id AND invoice_id = stored.id;
  PERFORM set_config('zentu.converting', '', true);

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
