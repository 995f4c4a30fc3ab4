-- The online store: who reaches the store tables and the storefront tables, and the one way the
-- public catalogue site writes anything, place_catalogue_order.
--
-- Members of a business read its store rows; changing them takes the store permission
-- ("mini_commerce", with the owner and "full_control"). Of the customers' orders a member with
-- that permission changes the status alone (a column privilege, 0260); their lines are read only.
-- The public site is the anonymous client: it reads the storefront columns of a business whose
-- store is on and that store's published items, and nothing else.

-- The businesses whose store is on: what the public site may see of the storefront.
-- PL/pgSQL like the access sets: planned once a session, not again by every statement (every
-- policy check) that calls it.
CREATE OR REPLACE FUNCTION public.open_storefront_ids() RETURNS SETOF uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  RETURN QUERY SELECT b.id FROM public.businesses b WHERE b.storefront_enabled;
END
$$;

-- What the storefront shows for an item of a business: the price of one unit as its invoice
-- would charge it, and the tax that price holds. Tax is charged as the invoice editor charges it
-- on a GST invoice: the business's tax switch on, its state known, and the item's template above
-- 0 %. A price written without tax then gets the tax added, to the paisa; any other price is the
-- item's as it stands (an order takes it to the paisa). The tax is named in words ("incl. 5% GST"). No row when the item is not one of
-- the business's.
CREATE OR REPLACE FUNCTION public.storefront_item_price(p_business_id uuid, p_item_id bigint,
                                                        OUT price numeric, OUT tax_rate numeric, OUT tax_note text)
RETURNS SETOF record
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN taxed.rate > 0 AND i.pricing_mode = 'exclusive'
              THEN round(round(i.sell_price, 2) * (1 + taxed.rate / 100), 2)
              ELSE i.sell_price END,
         taxed.rate,
         CASE WHEN taxed.rate > 0
              THEN 'incl. ' || rtrim(to_char(taxed.rate, 'FM999990.99'), '.') || '% ' || upper(taxed.category)
              ELSE '' END
    FROM public.items i
    LEFT JOIN public.business_profiles p ON p.business_id = i.business_id
    LEFT JOIN public.tax_rates r ON r.id = i.tax_rate_id AND r.business_id = i.business_id
   CROSS JOIN LATERAL (
     SELECT CASE WHEN coalesce(p.tax_system_enabled, false) AND btrim(coalesce(p.state, '')) <> ''
                 THEN coalesce(r.total_rate, 0) ELSE 0 END AS rate,
            r.tax_category AS category) AS taxed
   WHERE i.id = p_item_id AND i.business_id = p_business_id
$$;

-- A storefront row of one of the business's items is priced here, whatever price the writer
-- sent: the row shows what the shopper will pay, with the tax named (storefront_item_price).
-- Runs when the row is made and whenever its price or item is written (a full sync); a write
-- of the publish switch alone leaves the price as it was. A row that names no item of its
-- business keeps the price it was given.
CREATE OR REPLACE FUNCTION public.catalogue_items_priced() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  priced record;
BEGIN
  IF NEW.local_item_id IS NULL THEN
    RETURN NEW;
  END IF;
  SELECT * INTO priced FROM public.storefront_item_price(NEW.business_id, NEW.local_item_id);
  IF FOUND THEN
    NEW.sell_price := priced.price;
    NEW.tax_rate := priced.tax_rate;
    NEW.tax_note := priced.tax_note;
  END IF;
  RETURN NEW;
END
$$;

-- The storefront's copies of an item follow the shop's stock as it changes (a sale, a purchase,
-- an adjustment), whoever changed it: the shopper never sees stock the shop no longer has.
CREATE OR REPLACE FUNCTION public.items_stock_to_storefront() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  UPDATE public.catalogue_items
     SET stock_value = NEW.stock, in_stock = NEW.stock > 0
   WHERE business_id = NEW.business_id AND local_item_id = NEW.id
     AND (stock_value IS DISTINCT FROM NEW.stock OR in_stock IS DISTINCT FROM (NEW.stock > 0));
  RETURN NULL;
END
$$;

-- An order, once converted, stays converted with its invoice: a later write of the row (a pull,
-- a status change, a client's own update) cannot free it for a second invoice. Deleting the
-- invoice clears local_invoice_id (its foreign key) and leaves the mark.
--
-- Nor does it lose the storefront order it stands for: its remote_order_id and business stay,
-- and it is not deleted, or the next pull would bring that order back as a new, unconverted row
-- (the pull writes the same remote_order_id, so it passes). A business being deleted takes its
-- orders along.
CREATE OR REPLACE FUNCTION public.online_orders_keep_converted() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF OLD.is_converted_to_invoice AND EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
      RAISE EXCEPTION 'Online order #% was converted to an invoice and cannot be deleted.', OLD.id
        USING ERRCODE = '23505';
    END IF;
    RETURN OLD;
  END IF;
  IF OLD.is_converted_to_invoice
     AND (NOT NEW.is_converted_to_invoice
          OR (NEW.local_invoice_id IS NOT NULL AND NEW.local_invoice_id IS DISTINCT FROM OLD.local_invoice_id)
          OR NEW.remote_order_id IS DISTINCT FROM OLD.remote_order_id
          OR NEW.business_id IS DISTINCT FROM OLD.business_id) THEN
    RAISE EXCEPTION 'Online order #% was already converted to an invoice.', OLD.id USING ERRCODE = '23505';
  END IF;
  RETURN NEW;
END
$$;

-- The lines of an order converted to an invoice are what the invoice was made from: once
-- converted, no line of it is added, changed or deleted, nor moved into or out of it, or the
-- order would no longer show what was sold. Refused as a conflict, as the order's own guard.
-- Three writes still pass: one that changes nothing; an item deleted from the catalogue, which
-- leaves the lines that named it without it (item_id NULL, as invoice lines); and a business
-- being deleted, which takes its orders and their lines along.
--
-- The order row is read FOR SHARE: a line written while the order is being converted waits for
-- the conversion, and is refused once it has committed.
--
-- The application's pull rewrites the lines of an order whose storefront row changed (a status
-- set on the storefront); it leaves a converted order's lines alone and writes only its row.
CREATE OR REPLACE FUNCTION public.online_order_items_keep_converted() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  unlinked public.online_order_items;
  touched bigint;
  converted boolean;
BEGIN
  IF TG_OP = 'UPDATE' THEN
    IF NEW IS NOT DISTINCT FROM OLD THEN
      RETURN NEW;
    END IF;
    unlinked := OLD;
    unlinked.item_id := NULL;
    IF NEW IS NOT DISTINCT FROM unlinked AND NOT EXISTS (SELECT 1 FROM public.items WHERE id = OLD.item_id) THEN
      RETURN NEW;
    END IF;
  END IF;
  IF TG_OP = 'DELETE' AND NOT EXISTS (SELECT 1 FROM public.businesses WHERE id = OLD.business_id) THEN
    RETURN OLD;
  END IF;
  FOR touched IN
    SELECT OLD.online_order_id WHERE TG_OP <> 'INSERT'
    UNION
    SELECT NEW.online_order_id WHERE TG_OP <> 'DELETE'
  LOOP
    SELECT o.is_converted_to_invoice INTO converted FROM public.online_orders o
     WHERE o.id = touched
       AND o.business_id = CASE WHEN TG_OP <> 'INSERT' AND touched = OLD.online_order_id THEN OLD.business_id
                                ELSE NEW.business_id END
       FOR SHARE;
    IF converted THEN
      RAISE EXCEPTION 'Online order #% was converted to an invoice: its lines cannot be changed.', touched
        USING ERRCODE = '23505';
    END IF;
  END LOOP;
  RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;

-- A customer's text as the order stores it: trimmed, null as "", refused above `p_max_length`
-- characters with the field's name.
CREATE OR REPLACE FUNCTION public.store_order_text(p_value text, p_field text, p_max_length integer) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value text := btrim(coalesce(p_value, ''));
BEGIN
  IF char_length(value) > p_max_length THEN
    RAISE EXCEPTION '% is too long (at most % characters)', p_field, p_max_length USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- A customer's order from the public site: {"order_id"}. Every line is priced here from the
-- store's published item ("catalogue_item_id"): its name, SKU, unit, price and the tax that price
-- holds become the line's snapshots, the line total is price x quantity to the paisa and the order's grand total the sum
-- of its lines; any other key a line carries (a price, a total) is ignored. Refused: a store that
-- is not on, no lines or more than 100, an item that is unknown, unpublished or of another store,
-- a quantity that is not a number above 0 and at most 100000, a name above 200 characters, a
-- phone above 30, an address or note above 1000. The order and its lines are written together
-- with the status "new"; a line's id is the order's id and its position, so the lines read back
-- in the order they were sent.
CREATE OR REPLACE FUNCTION public.place_catalogue_order(p_business_id uuid, p_customer_name text, p_customer_phone text,
                                                        p_customer_address text, p_customer_note text, p_lines jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  customer_name text := public.store_order_text(p_customer_name, 'Name', 200);
  customer_phone text := public.store_order_text(p_customer_phone, 'Phone', 30);
  customer_address text := public.store_order_text(p_customer_address, 'Address', 1000);
  customer_note text := public.store_order_text(p_customer_note, 'Note', 1000);
  entry record;
  item public.catalogue_items;
  quantity numeric;
  line public.catalogue_order_items;
  lines public.catalogue_order_items[] := '{}';
  placed public.catalogue_orders;
BEGIN
  IF p_business_id IS NULL OR p_business_id NOT IN (SELECT public.open_storefront_ids()) THEN
    RAISE EXCEPTION 'This store is not taking orders' USING ERRCODE = 'P0001';
  END IF;
  IF p_lines IS NULL OR jsonb_typeof(p_lines) <> 'array' OR jsonb_array_length(p_lines) = 0 THEN
    RAISE EXCEPTION 'Please add at least one item' USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_lines) > 100 THEN
    RAISE EXCEPTION 'An order can have at most 100 lines' USING ERRCODE = '22023';
  END IF;

  FOR entry IN SELECT e.value, e.n FROM jsonb_array_elements(p_lines) WITH ORDINALITY AS e(value, n) LOOP
    IF jsonb_typeof(entry.value) <> 'object' THEN
      RAISE EXCEPTION 'Line %: name an item and a quantity', entry.n USING ERRCODE = '22023';
    END IF;
    item := NULL;
    SELECT c.* INTO item FROM public.catalogue_items c
     WHERE c.id = entry.value ->> 'catalogue_item_id' AND c.business_id = p_business_id AND c.is_published;
    IF item.id IS NULL THEN
      RAISE EXCEPTION 'Line %: this item is not available in this store', entry.n USING ERRCODE = 'P0001';
    END IF;
    IF jsonb_typeof(entry.value -> 'quantity') IS DISTINCT FROM 'number' THEN
      RAISE EXCEPTION 'Line % (%): the quantity must be a number', entry.n, item.item_name USING ERRCODE = '22023';
    END IF;
    quantity := (entry.value ->> 'quantity')::numeric;
    IF quantity <= 0 OR quantity > 100000 THEN
      RAISE EXCEPTION 'Line % (%): the quantity must be above 0 and at most 100000', entry.n, item.item_name
        USING ERRCODE = '22023';
    END IF;
    line := NULL;
    line.id := entry.n::text;
    line.catalogue_item_id := item.id;
    line.item_name_snapshot := item.item_name;
    line.sku_snapshot := item.sku;
    line.unit_of_measure_snapshot := item.unit_of_measure;
    line.sell_price_snapshot := round(item.sell_price, 2);
    line.tax_rate_snapshot := item.tax_rate;
    line.tax_note_snapshot := item.tax_note;
    line.quantity := quantity;
    line.line_total := round(line.sell_price_snapshot * quantity, 2);
    lines := lines || line;
  END LOOP;

  INSERT INTO public.catalogue_orders (business_id, customer_name, customer_phone, customer_address, customer_note,
                                       order_status, grand_total)
  VALUES (p_business_id, customer_name, customer_phone, customer_address, customer_note, 'new',
          (SELECT sum(l.line_total) FROM unnest(lines) AS l))
  RETURNING * INTO placed;
  INSERT INTO public.catalogue_order_items (id, business_id, order_id, catalogue_item_id, item_name_snapshot,
                                            sku_snapshot, unit_of_measure_snapshot, sell_price_snapshot, quantity,
                                            line_total, tax_rate_snapshot, tax_note_snapshot)
  SELECT placed.id || '-' || lpad(l.id, 3, '0'), p_business_id, placed.id, l.catalogue_item_id, l.item_name_snapshot,
         l.sku_snapshot, l.unit_of_measure_snapshot, l.sell_price_snapshot, l.quantity, l.line_total,
         l.tax_rate_snapshot, l.tax_note_snapshot
    FROM unnest(lines) AS l;
  RETURN jsonb_build_object('order_id', placed.id);
END
$$;

REVOKE ALL ON FUNCTION public.open_storefront_ids() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.open_storefront_ids() TO anon, authenticated, service_role;
REVOKE ALL ON FUNCTION public.online_orders_keep_converted() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.storefront_item_price(uuid, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.catalogue_items_priced() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.items_stock_to_storefront() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.online_order_items_keep_converted() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.store_order_text(text, text, integer) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.place_catalogue_order(uuid, text, text, text, text, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.place_catalogue_order(uuid, text, text, text, text, jsonb)
  TO anon, authenticated, service_role;

CREATE OR REPLACE TRIGGER catalogue_sync_meta_05_business_row BEFORE INSERT OR UPDATE ON public.catalogue_sync_meta
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE OR REPLACE TRIGGER catalogue_sync_meta_90_touch BEFORE UPDATE ON public.catalogue_sync_meta
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER catalogue_publish_items_05_business_row BEFORE INSERT OR UPDATE ON public.catalogue_publish_items
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE OR REPLACE TRIGGER catalogue_publish_items_90_touch BEFORE UPDATE ON public.catalogue_publish_items
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER online_orders_05_business_row BEFORE INSERT OR UPDATE ON public.online_orders
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE OR REPLACE TRIGGER online_orders_10_keep_converted BEFORE UPDATE OR DELETE ON public.online_orders
  FOR EACH ROW EXECUTE FUNCTION public.online_orders_keep_converted();
CREATE OR REPLACE TRIGGER online_orders_90_touch BEFORE UPDATE ON public.online_orders
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER online_order_items_05_business_row BEFORE INSERT OR UPDATE ON public.online_order_items
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();
CREATE OR REPLACE TRIGGER online_order_items_10_keep_converted BEFORE INSERT OR UPDATE OR DELETE
  ON public.online_order_items
  FOR EACH ROW EXECUTE FUNCTION public.online_order_items_keep_converted();

CREATE OR REPLACE TRIGGER catalogue_items_10_priced BEFORE INSERT OR UPDATE OF sell_price, local_item_id, business_id
  ON public.catalogue_items
  FOR EACH ROW EXECUTE FUNCTION public.catalogue_items_priced();
CREATE OR REPLACE TRIGGER catalogue_items_90_touch BEFORE UPDATE ON public.catalogue_items
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER items_40_stock_to_storefront AFTER UPDATE OF stock ON public.items
  FOR EACH ROW WHEN (NEW.stock IS DISTINCT FROM OLD.stock)
  EXECUTE FUNCTION public.items_stock_to_storefront();

CREATE OR REPLACE TRIGGER catalogue_orders_90_touch BEFORE UPDATE ON public.catalogue_orders
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

-- The business's own store tables and the published items: read by its members, changed with
-- the store permission.
DROP POLICY IF EXISTS catalogue_sync_meta_read ON public.catalogue_sync_meta;
CREATE POLICY catalogue_sync_meta_read ON public.catalogue_sync_meta FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS catalogue_sync_meta_create ON public.catalogue_sync_meta;
CREATE POLICY catalogue_sync_meta_create ON public.catalogue_sync_meta FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_sync_meta_change ON public.catalogue_sync_meta;
CREATE POLICY catalogue_sync_meta_change ON public.catalogue_sync_meta FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_sync_meta_remove ON public.catalogue_sync_meta;
CREATE POLICY catalogue_sync_meta_remove ON public.catalogue_sync_meta FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_publish_items_read ON public.catalogue_publish_items;
CREATE POLICY catalogue_publish_items_read ON public.catalogue_publish_items FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS catalogue_publish_items_create ON public.catalogue_publish_items;
CREATE POLICY catalogue_publish_items_create ON public.catalogue_publish_items FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_publish_items_change ON public.catalogue_publish_items;
CREATE POLICY catalogue_publish_items_change ON public.catalogue_publish_items FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_publish_items_remove ON public.catalogue_publish_items;
CREATE POLICY catalogue_publish_items_remove ON public.catalogue_publish_items FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_orders_read ON public.online_orders;
CREATE POLICY online_orders_read ON public.online_orders FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS online_orders_create ON public.online_orders;
CREATE POLICY online_orders_create ON public.online_orders FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_orders_change ON public.online_orders;
CREATE POLICY online_orders_change ON public.online_orders FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_orders_remove ON public.online_orders;
CREATE POLICY online_orders_remove ON public.online_orders FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_order_items_read ON public.online_order_items;
CREATE POLICY online_order_items_read ON public.online_order_items FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS online_order_items_create ON public.online_order_items;
CREATE POLICY online_order_items_create ON public.online_order_items FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_order_items_change ON public.online_order_items;
CREATE POLICY online_order_items_change ON public.online_order_items FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS online_order_items_remove ON public.online_order_items;
CREATE POLICY online_order_items_remove ON public.online_order_items FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_items_read ON public.catalogue_items;
CREATE POLICY catalogue_items_read ON public.catalogue_items FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS catalogue_items_create ON public.catalogue_items;
CREATE POLICY catalogue_items_create ON public.catalogue_items FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_items_change ON public.catalogue_items;
CREATE POLICY catalogue_items_change ON public.catalogue_items FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_items_remove ON public.catalogue_items;
CREATE POLICY catalogue_items_remove ON public.catalogue_items FOR DELETE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

-- The public site reads the published items of a store that is on.
DROP POLICY IF EXISTS catalogue_items_public_read ON public.catalogue_items;
CREATE POLICY catalogue_items_public_read ON public.catalogue_items FOR SELECT TO anon
  USING (is_published AND business_id IN (SELECT public.open_storefront_ids()));

-- The customers' orders: members read them and their lines; with the store permission they
-- change an order's status (the only column they may update).
DROP POLICY IF EXISTS catalogue_orders_read ON public.catalogue_orders;
CREATE POLICY catalogue_orders_read ON public.catalogue_orders FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS catalogue_orders_change ON public.catalogue_orders;
CREATE POLICY catalogue_orders_change ON public.catalogue_orders FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('mini_commerce')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('mini_commerce')));

DROP POLICY IF EXISTS catalogue_order_items_read ON public.catalogue_order_items;
CREATE POLICY catalogue_order_items_read ON public.catalogue_order_items FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

-- The storefront row of a business whose store is on; the columns the public site may read (its
-- name, look and contact details) are granted in 0260 and 0330.
DROP POLICY IF EXISTS businesses_storefront_read ON public.businesses;
CREATE POLICY businesses_storefront_read ON public.businesses FOR SELECT TO anon
  USING (storefront_enabled);
