-- Sales orders are written only by their functions, as every other document is: a client could
-- insert or update "orders" and "order_items" directly with any total_amount or line_total. The
-- functions now run with their owner's rights and decide the member scope themselves, exactly as
-- the row policies do for reading: the owner and "full_control" members reach every order of the
-- business, a member with "create_order" alone only the open orders they created.
--
-- Money: a line's price is rounded to the paisa as it enters and its total is stored to the
-- paisa; a line total sent with the line must be its price times its quantity (within a paisa),
-- and an order total sent with the header must be the lines' in whole paise. The order's total
-- is always the sum of its stored lines.

REVOKE INSERT, UPDATE, DELETE ON public.orders, public.order_items FROM authenticated;

-- Whether the caller reaches the order for writing: the business's owner and "full_control"
-- members any order, a scoped member their own open ones. The order row is locked.
CREATE FUNCTION public.order_lock_reachable(p_business_id uuid, p_order_id bigint) RETURNS public.orders
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.orders;
BEGIN
  SELECT * INTO stored FROM public.orders WHERE id = p_order_id AND business_id = p_business_id FOR UPDATE;
  IF stored.id IS NULL THEN
    RETURN NULL;
  END IF;
  IF public.has_business_permission(p_business_id, 'full_control')
     OR (stored.created_by_member_id = auth.uid() AND stored.status = 'open') THEN
    RETURN stored;
  END IF;
  RETURN NULL;
END
$$;

-- As in 0182, each line's price to the paisa and its total checked against price x quantity.
CREATE OR REPLACE FUNCTION public.order_read_items(p_items jsonb) RETURNS public.order_items[]
LANGUAGE plpgsql IMMUTABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  entry jsonb;
  line public.order_items;
  lines public.order_items[] := '{}';
  line_no integer := 0;
BEGIN
  IF p_items IS NULL OR jsonb_typeof(p_items) = 'null' THEN
    RETURN lines;
  END IF;
  IF jsonb_typeof(p_items) <> 'array' THEN
    RAISE EXCEPTION 'Order items must be a JSON array' USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_items) > 1000 THEN
    RAISE EXCEPTION 'An order has at most 1000 items' USING ERRCODE = '22023';
  END IF;
  FOR entry IN SELECT value FROM jsonb_array_elements(p_items) LOOP
    line_no := line_no + 1;
    IF jsonb_typeof(entry) <> 'object' THEN
      RAISE EXCEPTION 'Every order item must be a JSON object' USING ERRCODE = '22023';
    END IF;
    line := NULL;
    line.item_id := public.invoice_json_id(entry, 'item_id');
    line.item_name := public.invoice_json_text(entry, 'item_name', '', 500);
    line.sku := public.invoice_json_text(entry, 'sku', '', 100);
    line.unit_of_measure := coalesce(nullif(btrim(public.invoice_json_text(entry, 'unit_of_measure', '', 100)), ''), 'Piece');
    line.unit_price := public.invoice_json_money(entry, 'unit_price');
    IF entry -> 'quantity' IS NULL OR jsonb_typeof(entry -> 'quantity') = 'null' THEN
      line.quantity := 1;
    ELSE
      line.quantity := public.invoice_json_amount(entry, 'quantity');
    END IF;
    IF line.quantity <= 0 THEN
      RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
    END IF;
    IF coalesce(jsonb_typeof(entry -> 'line_total'), 'null') <> 'null'
       AND NOT public.purchase_same_amount(public.invoice_json_amount(entry, 'line_total'),
                                           line.unit_price * line.quantity) THEN
      RAISE EXCEPTION 'Item % (%): the line total does not match its price and quantity (it is %)', line_no,
        line.item_name, public.money_text(line.unit_price * line.quantity) USING ERRCODE = '22023';
    END IF;
    line.line_total := public.tax_to_paisa(line.unit_price * line.quantity);
    lines := lines || line;
  END LOOP;
  RETURN lines;
END
$$;

-- An order total sent with the header must be the lines' (in whole paise).
CREATE FUNCTION public.order_check_total(p_order jsonb, p_lines public.order_items[]) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  total numeric := coalesce((SELECT sum(l.line_total) FROM unnest(p_lines) AS l), 0);
BEGIN
  IF coalesce(jsonb_typeof(p_order -> 'total_amount'), 'null') <> 'null'
     AND public.paise(public.invoice_json_amount(p_order, 'total_amount')) <> public.paise(total) THEN
    RAISE EXCEPTION 'The order total does not match its items (they add up to %)', public.money_text(total)
      USING ERRCODE = '22023';
  END IF;
  RETURN total;
END
$$;

-- As in 0182, run with the owner's rights: a new open order with its lines. Answers {"order_id"}.
CREATE OR REPLACE FUNCTION public.create_order(p_order jsonb, p_items jsonb, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.orders;
  lines public.order_items[];
  total numeric;
BEGIN
  PERFORM public.order_require_business(p_business_id);
  header := public.order_read_header(p_order);
  lines := public.order_read_items(p_items);
  total := public.order_check_total(p_order, lines);
  INSERT INTO public.orders (business_id, customer_id, customer_name, customer_phone, customer_address,
                             customer_state, customer_tax_id, note, total_amount)
  VALUES (p_business_id, header.customer_id, header.customer_name, header.customer_phone, header.customer_address,
          header.customer_state, header.customer_tax_id, header.note, total)
  RETURNING * INTO header;
  PERFORM public.order_store_items(p_business_id, header.id, lines);
  RETURN jsonb_build_object('order_id', header.id);
END
$$;

-- As in 0182, run with the owner's rights: rewrites an open order the caller reaches and replaces
-- its lines; status and invoice stay.
CREATE OR REPLACE FUNCTION public.update_order(p_order_id bigint, p_order jsonb, p_items jsonb,
                                               p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.orders;
  lines public.order_items[];
  total numeric;
  stored public.orders;
BEGIN
  PERFORM public.order_require_business(p_business_id);
  header := public.order_read_header(p_order);
  lines := public.order_read_items(p_items);
  total := public.order_check_total(p_order, lines);
  stored := public.order_lock_reachable(p_business_id, p_order_id);
  IF stored.id IS NULL OR stored.status <> 'open' THEN
    RAISE EXCEPTION 'Order not found' USING ERRCODE = 'P0001';
  END IF;
  UPDATE public.orders
     SET customer_id = header.customer_id, customer_name = header.customer_name,
         customer_phone = header.customer_phone, customer_address = header.customer_address,
         customer_state = header.customer_state, customer_tax_id = header.customer_tax_id, note = header.note,
         total_amount = total
   WHERE id = stored.id;
  DELETE FROM public.order_items WHERE order_id = stored.id;
  PERFORM public.order_store_items(p_business_id, stored.id, lines);
  RETURN jsonb_build_object('order_id', stored.id);
END
$$;

-- As in 0182, run with the owner's rights: removes an order the caller reaches, with its lines;
-- one the caller cannot reach, or already gone, is left alone.
CREATE OR REPLACE FUNCTION public.delete_order(p_order_id bigint, p_business_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  stored public.orders;
BEGIN
  PERFORM public.order_require_business(p_business_id);
  stored := public.order_lock_reachable(p_business_id, p_order_id);
  IF stored.id IS NOT NULL THEN
    DELETE FROM public.orders WHERE id = stored.id;
  END IF;
  RETURN jsonb_build_object('order_id', p_order_id, 'deleted', stored.id IS NOT NULL);
END
$$;

-- The readers and the line writer are the functions' own now.
REVOKE ALL ON FUNCTION public.order_read_header(jsonb), public.order_read_items(jsonb),
  public.order_store_items(uuid, bigint, public.order_items[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_lock_reachable(uuid, bigint), public.order_check_total(jsonb, public.order_items[])
  FROM PUBLIC, anon, authenticated;
