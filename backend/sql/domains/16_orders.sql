-- Sales orders and their conversion.

-- The businesses where the caller reaches every order, and those where only their own open ones.
-- PL/pgSQL like the access sets: planned once a session, not again by every statement (every
-- policy check) that calls it.
CREATE OR REPLACE FUNCTION public.order_scoped_business_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY SELECT public.permitted_business_ids('create_order')
  EXCEPT
  SELECT public.permitted_business_ids('full_control');
END
$$;

-- Who wrote the order, from the signed-in user: a member's id and name; the owner (and the
-- database's own work) leaves what is stored, nothing for a new order. Status and invoice are
-- the conversion's: a client's write keeps them as they are.
CREATE OR REPLACE FUNCTION public.orders_stamp() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  member public.business_memberships;
BEGIN
  SELECT * INTO member FROM public.business_memberships m
   WHERE m.business_id = NEW.business_id AND m.user_id = auth.uid() AND m.status = 'active' AND m.role = 'member';
  IF TG_OP = 'UPDATE' AND current_setting('zentu.converting', true) = 'on' THEN
    -- Converting is not saving: the order keeps its creator.
    NEW.created_by_member_id := OLD.created_by_member_id;
    NEW.created_by_member_name := OLD.created_by_member_name;
  ELSIF member.id IS NOT NULL THEN
    NEW.created_by_member_id := member.user_id;
    NEW.created_by_member_name := coalesce(btrim(member.member_name), '');
  ELSIF TG_OP = 'INSERT' THEN
    NEW.created_by_member_id := NULL;
    NEW.created_by_member_name := '';
  ELSE
    NEW.created_by_member_id := OLD.created_by_member_id;
    NEW.created_by_member_name := OLD.created_by_member_name;
  END IF;
  IF current_setting('zentu.converting', true) IS DISTINCT FROM 'on' THEN
    IF TG_OP = 'INSERT' THEN
      NEW.status := 'open';
      NEW.invoice_id := NULL;
      NEW.invoice_number := '';
    ELSE
      NEW.status := OLD.status;
      NEW.invoice_id := OLD.invoice_id;
      NEW.invoice_number := OLD.invoice_number;
    END IF;
  END IF;
  IF TG_OP = 'INSERT' THEN
    NEW.created_at := now();
  ELSE
    NEW.created_at := OLD.created_at;
  END IF;
  RETURN NEW;
END
$$;

-- A line belongs to an order of its own business.
CREATE OR REPLACE FUNCTION public.order_items_check_order() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.orders o WHERE o.id = NEW.order_id AND o.business_id = NEW.business_id) THEN
    RAISE EXCEPTION 'Order not found in this business' USING ERRCODE = '23503';
  END IF;
  IF NEW.item_id IS NOT NULL
     AND NOT EXISTS (SELECT 1 FROM public.items i WHERE i.id = NEW.item_id AND i.business_id = NEW.business_id) THEN
    RAISE EXCEPTION 'Item not found in this business' USING ERRCODE = '23503';
  END IF;
  RETURN NEW;
END
$$;

-- Order functions: header and lines in one transaction, under the caller's own rights.
-- The readers run with their owner's rights for the JSON helpers they share with the invoices;
-- they read only their argument.
CREATE OR REPLACE FUNCTION public.order_read_header(p_order jsonb) RETURNS public.orders
LANGUAGE plpgsql IMMUTABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.orders;
BEGIN
  IF jsonb_typeof(p_order) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Order details must be one JSON object' USING ERRCODE = '22023';
  END IF;
  header := jsonb_populate_record(NULL::public.orders, public.document_customer_snapshot(p_order));
  header.note := btrim(public.invoice_json_text(p_order, 'note', '', 5000));
  RETURN header;
END
$$;

-- The lines of "p_items": each line's price to the paisa and its total checked against price x
-- quantity.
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
      line.quantity := public.line_quantity(entry);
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

CREATE OR REPLACE FUNCTION public.order_require_business(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  IF NOT public.has_business_permission(p_business_id, 'create_order') THEN
    RAISE EXCEPTION 'You do not have permission to manage orders' USING ERRCODE = '42501';
  END IF;
  RETURN public.require_user();
END
$$;

CREATE OR REPLACE FUNCTION public.order_store_items(p_business_id uuid, p_order_id bigint, p_lines public.order_items[])
RETURNS numeric
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
BEGIN
  INSERT INTO public.order_items (business_id, order_id, item_id, item_name, sku, unit_of_measure, unit_price,
                                  quantity, line_total)
  SELECT p_business_id, p_order_id, l.item_id, l.item_name, l.sku, l.unit_of_measure, l.unit_price, l.quantity,
         l.line_total
    FROM unnest(p_lines) WITH ORDINALITY AS l
   ORDER BY ordinality;
  RETURN coalesce((SELECT sum(l.line_total) FROM unnest(p_lines) AS l), 0);
END
$$;

-- Runs with the owner's rights: a new open order with its lines. Answers {"order_id"}.
CREATE OR REPLACE FUNCTION public.create_order(p_order jsonb, p_items jsonb, p_business_id uuid DEFAULT NULL,
                                               p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  header public.orders;
  lines public.order_items[];
  total numeric;
  earlier jsonb;
BEGIN
  PERFORM public.order_require_business(p_business_id);
  -- Sent again under its attempt (22_attempts.sql): the order the first send stored.
  earlier := public.attempt_answer(p_business_id, p_request_id, 'create_order');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  header := public.order_read_header(p_order);
  lines := public.order_read_items(p_items);
  total := public.order_check_total(p_order, lines);
  INSERT INTO public.orders (business_id, customer_id, customer_name, customer_phone, customer_address,
                             customer_state, customer_tax_id, note, total_amount)
  VALUES (p_business_id, header.customer_id, header.customer_name, header.customer_phone, header.customer_address,
          header.customer_state, header.customer_tax_id, header.note, total)
  RETURNING * INTO header;
  PERFORM public.order_store_items(p_business_id, header.id, lines);
  RETURN public.attempt_answered(p_business_id, p_request_id, 'create_order', jsonb_build_object('order_id', header.id));
END
$$;

-- Runs with the owner's rights: rewrites an open order the caller reaches and replaces its lines;
-- status and invoice stay.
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

-- Runs with the owner's rights: removes an order the caller reaches, with its lines; one the
-- caller cannot reach, or already gone, is left alone.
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

-- Whether the caller reaches the order for writing: the business's owner and "full_control"
-- members any order, a scoped member their own open ones. The order row is locked.
CREATE OR REPLACE FUNCTION public.order_lock_reachable(p_business_id uuid, p_order_id bigint) RETURNS public.orders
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

-- An order total sent with the header must be the lines' (in whole paise).
CREATE OR REPLACE FUNCTION public.order_check_total(p_order jsonb, p_lines public.order_items[]) RETURNS numeric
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

REVOKE ALL ON FUNCTION public.order_scoped_business_ids() FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.order_scoped_business_ids() TO authenticated, service_role;
REVOKE ALL ON FUNCTION public.orders_stamp() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_items_check_order() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.create_order(jsonb, jsonb, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_order(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.order_read_header(jsonb) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.order_read_items(jsonb) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.order_require_business(uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.order_store_items(uuid, bigint, public.order_items[]) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_order(bigint, jsonb, jsonb, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.create_order(jsonb, jsonb, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_order(bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.order_read_header(jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION public.order_read_items(jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION public.order_require_business(uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.order_store_items(uuid, bigint, public.order_items[]) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_order(bigint, jsonb, jsonb, uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.order_read_header(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_read_items(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_store_items(uuid, bigint, public.order_items[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_check_total(jsonb, public.order_items[]) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.order_lock_reachable(uuid, bigint) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER orders_05_business_row BEFORE INSERT OR UPDATE ON public.orders
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER orders_07_stamp BEFORE INSERT OR UPDATE ON public.orders
  FOR EACH ROW EXECUTE FUNCTION public.orders_stamp();

CREATE OR REPLACE TRIGGER orders_10_customer BEFORE INSERT OR UPDATE OF customer_id, business_id ON public.orders
  FOR EACH ROW EXECUTE FUNCTION public.documents_check_party('customer');

CREATE OR REPLACE TRIGGER orders_90_touch BEFORE UPDATE ON public.orders
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER order_items_05_business_row BEFORE INSERT OR UPDATE ON public.order_items
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER order_items_10_order BEFORE INSERT OR UPDATE ON public.order_items
  FOR EACH ROW EXECUTE FUNCTION public.order_items_check_order();

DROP POLICY IF EXISTS orders_read ON public.orders;
CREATE POLICY orders_read ON public.orders FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control'))
         OR (business_id IN (SELECT public.order_scoped_business_ids())
             AND created_by_member_id = (SELECT auth.uid()) AND status = 'open'));

DROP POLICY IF EXISTS orders_create ON public.orders;
CREATE POLICY orders_create ON public.orders FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control'))
              OR (business_id IN (SELECT public.order_scoped_business_ids())
                  AND created_by_member_id = (SELECT auth.uid()) AND status = 'open'));

DROP POLICY IF EXISTS orders_change ON public.orders;
CREATE POLICY orders_change ON public.orders FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control'))
         OR (business_id IN (SELECT public.order_scoped_business_ids())
             AND created_by_member_id = (SELECT auth.uid()) AND status = 'open'))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('full_control'))
              OR (business_id IN (SELECT public.order_scoped_business_ids())
                  AND created_by_member_id = (SELECT auth.uid()) AND status = 'open'));

DROP POLICY IF EXISTS orders_remove ON public.orders;
CREATE POLICY orders_remove ON public.orders FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('full_control'))
         OR (business_id IN (SELECT public.order_scoped_business_ids())
             AND created_by_member_id = (SELECT auth.uid()) AND status = 'open'));

-- A line goes with its order: reachable exactly when the order is (the sub-select reads orders
-- under their own policies, once per statement).
DROP POLICY IF EXISTS order_items_read ON public.order_items;
CREATE POLICY order_items_read ON public.order_items FOR SELECT TO authenticated
  USING (order_id IN (SELECT o.id FROM public.orders o));

DROP POLICY IF EXISTS order_items_create ON public.order_items;
CREATE POLICY order_items_create ON public.order_items FOR INSERT TO authenticated
  WITH CHECK (order_id IN (SELECT o.id FROM public.orders o));

DROP POLICY IF EXISTS order_items_change ON public.order_items;
CREATE POLICY order_items_change ON public.order_items FOR UPDATE TO authenticated
  USING (order_id IN (SELECT o.id FROM public.orders o))
  WITH CHECK (order_id IN (SELECT o.id FROM public.orders o));

DROP POLICY IF EXISTS order_items_remove ON public.order_items;
CREATE POLICY order_items_remove ON public.order_items FOR DELETE TO authenticated
  USING (order_id IN (SELECT o.id FROM public.orders o));
