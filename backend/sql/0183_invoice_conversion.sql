-- An invoice made from a quotation or a sales order marks its source in the same transaction:
-- the quotation becomes "converted" with the invoice's id, the order "completed" with the
-- invoice's id and number. A source that already has an invoice is refused, so pressing
-- convert twice (or from two windows) makes one invoice. create_invoice keeps everything it did
-- (0113), now as invoice_create, and takes the source as "p_quotation_id" or "p_order_id".
--
-- Locking order: the source row first, then what invoice_create locks (items, profile,
-- balances); nothing else locks a source after those.

ALTER FUNCTION public.create_invoice(jsonb, jsonb, uuid) RENAME TO invoice_create;
REVOKE ALL ON FUNCTION public.invoice_create(jsonb, jsonb, uuid) FROM PUBLIC, anon, authenticated;

CREATE FUNCTION public.create_invoice(p_invoice jsonb, p_lines jsonb, p_business_id uuid DEFAULT NULL,
                                      p_quotation_id bigint DEFAULT NULL, p_order_id bigint DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  quotation public.quotations;
  sales_order public.orders;
  answer jsonb;
BEGIN
  IF p_quotation_id IS NOT NULL OR p_order_id IS NOT NULL THEN
    PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
    IF p_quotation_id IS NOT NULL AND p_order_id IS NOT NULL THEN
      RAISE EXCEPTION 'An invoice is made from one quotation or one order, not both' USING ERRCODE = '22023';
    END IF;
  END IF;
  IF p_quotation_id IS NOT NULL THEN
    SELECT * INTO quotation FROM public.quotations
     WHERE id = p_quotation_id AND business_id = p_business_id FOR UPDATE;
    IF quotation.id IS NULL THEN
      RAISE EXCEPTION 'Quotation not found' USING ERRCODE = 'P0001';
    END IF;
    IF quotation.status = 'converted' OR quotation.converted_invoice_id IS NOT NULL THEN
      RAISE EXCEPTION 'This quotation has already been converted to an invoice' USING ERRCODE = '23505';
    END IF;
  END IF;
  IF p_order_id IS NOT NULL THEN
    IF NOT public.has_business_permission(p_business_id, 'full_control') THEN
      RAISE EXCEPTION 'Only the owner or a member with full control can convert orders' USING ERRCODE = '42501';
    END IF;
    SELECT * INTO sales_order FROM public.orders
     WHERE id = p_order_id AND business_id = p_business_id FOR UPDATE;
    IF sales_order.id IS NULL THEN
      RAISE EXCEPTION 'Order not found' USING ERRCODE = 'P0001';
    END IF;
    IF sales_order.status = 'completed' OR sales_order.invoice_id IS NOT NULL THEN
      RAISE EXCEPTION 'This order has already been converted to an invoice' USING ERRCODE = '23505';
    END IF;
  END IF;

  answer := public.invoice_create(p_invoice, p_lines, p_business_id);

  IF quotation.id IS NOT NULL THEN
    UPDATE public.quotations
       SET status = 'converted', converted_invoice_id = (answer ->> 'invoice_id')::bigint
     WHERE id = quotation.id;
    answer := answer || jsonb_build_object('quotation_id', quotation.id);
  END IF;
  IF sales_order.id IS NOT NULL THEN
    PERFORM set_config('zentu.converting', 'on', true);
    UPDATE public.orders
       SET status = 'completed', invoice_id = (answer ->> 'invoice_id')::bigint,
           invoice_number = answer ->> 'invoice_number'
     WHERE id = sales_order.id;
    PERFORM set_config('zentu.converting', '', true);
    answer := answer || jsonb_build_object('order_id', sales_order.id);
  END IF;
  RETURN answer;
END
$$;

-- For an invoice made without naming its source: links it afterwards, once. The invoice must be
-- of the business; a source already linked to another invoice is refused, and linking the same
-- invoice again changes nothing.
CREATE FUNCTION public.mark_quotation_converted(p_quotation_id bigint, p_invoice_id bigint,
                                                p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  quotation public.quotations;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'create_invoice', 'You do not have permission to create invoices');
  SELECT * INTO quotation FROM public.quotations WHERE id = p_quotation_id AND business_id = p_business_id FOR UPDATE;
  IF quotation.id IS NULL THEN
    RAISE EXCEPTION 'Quotation not found' USING ERRCODE = 'P0001';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id) THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  IF quotation.converted_invoice_id = p_invoice_id THEN
    RETURN jsonb_build_object('quotation_id', quotation.id, 'invoice_id', p_invoice_id);
  END IF;
  IF quotation.status = 'converted' OR quotation.converted_invoice_id IS NOT NULL THEN
    RAISE EXCEPTION 'This quotation has already been converted to an invoice' USING ERRCODE = '23505';
  END IF;
  UPDATE public.quotations SET status = 'converted', converted_invoice_id = p_invoice_id WHERE id = quotation.id;
  RETURN jsonb_build_object('quotation_id', quotation.id, 'invoice_id', p_invoice_id);
END
$$;

CREATE FUNCTION public.complete_order(p_order_id bigint, p_invoice_id bigint, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  sales_order public.orders;
  number text;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, 'full_control',
                                        'Only the owner or a member with full control can convert orders');
  SELECT * INTO sales_order FROM public.orders WHERE id = p_order_id AND business_id = p_business_id FOR UPDATE;
  IF sales_order.id IS NULL THEN
    RAISE EXCEPTION 'Order not found' USING ERRCODE = 'P0001';
  END IF;
  SELECT invoice_number INTO number FROM public.invoices WHERE id = p_invoice_id AND business_id = p_business_id;
  IF number IS NULL THEN
    RAISE EXCEPTION 'Invoice not found' USING ERRCODE = 'P0001';
  END IF;
  IF sales_order.invoice_id = p_invoice_id THEN
    RETURN jsonb_build_object('order_id', sales_order.id, 'invoice_id', p_invoice_id, 'invoice_number', number);
  END IF;
  IF sales_order.status = 'completed' OR sales_order.invoice_id IS NOT NULL THEN
    RAISE EXCEPTION 'This order has already been converted to an invoice' USING ERRCODE = '23505';
  END IF;
  PERFORM set_config('zentu.converting', 'on', true);
  UPDATE public.orders SET status = 'completed', invoice_id = p_invoice_id, invoice_number = number
   WHERE id = sales_order.id;
  PERFORM set_config('zentu.converting', '', true);
  RETURN jsonb_build_object('order_id', sales_order.id, 'invoice_id', p_invoice_id, 'invoice_number', number);
END
$$;

REVOKE ALL ON FUNCTION public.create_invoice(jsonb, jsonb, uuid, bigint, bigint),
  public.mark_quotation_converted(bigint, bigint, uuid), public.complete_order(bigint, bigint, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_invoice(jsonb, jsonb, uuid, bigint, bigint),
  public.mark_quotation_converted(bigint, bigint, uuid), public.complete_order(bigint, bigint, uuid) TO authenticated;
